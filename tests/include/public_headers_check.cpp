// The public headers as C++ sees them: the same signature checks as in C, and every entry
// point is noexcept. Built, never run.
#include "public_headers_check.c"

static_assert(noexcept(PLUGTYPE(0, nullptr)));
static_assert(noexcept(PLUGPROCESS(0)));
static_assert(noexcept(PLUGDESTROY(0)));
static_assert(noexcept(PLUGUNIQUE(0, 0, 0)));
static_assert(noexcept(PLUGDIALOG(0, 0)));
static_assert(noexcept(PLUGBUTTON(0, 0)));
static_assert(noexcept(PLUGDATA(0, 0, 0)));
static_assert(noexcept(PLUGMOUSE(0, 0, 0, 0)));
static_assert(noexcept(PLUGDLLSIZE(0)));
static_assert(noexcept(PLUGNEXTDLL(0, 0, 0, 0, 0)));
static_assert(noexcept(PLUGDLLVERIFY(0, 0, nullptr, nullptr, nullptr, nullptr, nullptr)));
static_assert(noexcept(PLUGCOMMAND(0, 0, 0)));
static_assert(noexcept(PLUGBROADCAST(0, nullptr, 0)));
static_assert(noexcept(PLUGRECEIVE(0, 0, 0, 0)));
static_assert(noexcept(PLUGACTIVATE(0, 0)));
static_assert(noexcept(PLUGPAINT(0, 0, 0, 0)));
static_assert(noexcept(PLUGRESIZE(0, 0, 0)));
static_assert(noexcept(LIBMAIN(nullptr, 0, 0, nullptr)));
static_assert(noexcept(WEP(0)));
