# cmake -DIN=file -DOUT=source.cpp -DNAME=symbol -P EmbedFile.cmake
# Writes `source.cpp` defining zk::NAMEData() and zk::NAMESize() over the bytes of `file`.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\n#include <cstddef>\n#include <cstdint>\n\nnamespace zk {\nnamespace {\nconst std::uint8_t kBytes[] = {\n    ${bytes}0};\n}\nconst std::uint8_t* ${NAME}Data() { return kBytes; }\nstd::size_t ${NAME}Size() { return ${size}; }\n} // namespace zk\n")
