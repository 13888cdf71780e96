# The resource and version tests read the built module.
add_dependencies(unit_tests lorvexf)
