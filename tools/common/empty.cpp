// Keeps the library non-empty while it has no other sources.
namespace lorvexf_tools_common_anchor {}
