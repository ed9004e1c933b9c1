# Script mode (cmake -P): writes OUTPUT, a C++ file defining kyb_wom::assets::SYMBOL() over the bytes of INPUT.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(size EQUAL 0)
    # A zero-length array is not C++; the span still reports no bytes.
    set(bytes "0x00,")
else()
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
endif()
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Generated from ${name} at build time; do not edit.
#include <cstddef>
#include <span>

namespace kyb_wom::assets {
namespace {
alignas(16) const unsigned char bytes[] = {
${bytes}};
}  // namespace

std::span<const unsigned char> ${SYMBOL}() { return {bytes, ${size}}; }

}  // namespace kyb_wom::assets
")
