# Writes OUTPUT, a C++ source holding every file that the resource script SCRIPT lists as
# `embedded_resources`. Run at build time: cmake -DSCRIPT=... -DOUTPUT=... -P embed.cmake
cmake_policy(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/resource_script.cmake)
read_resource_script("${SCRIPT}" entry)
set(arrays "")
set(entries "")
math(EXPR last "${entry_count} - 1")
foreach(index RANGE ${last})
  file(READ "${entry_${index}_file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "static const unsigned char resource_${index}[] = {${bytes}0};\n")
  set(type ${entry_${index}_type})
  if(entry_${index}_name STREQUAL "")
    string(APPEND entries "    {\"${type}\", nullptr, ${entry_${index}_id}, resource_${index}, ${size}},\n")
  else()
    string(APPEND entries "    {\"${type}\", \"${entry_${index}_name}\", 0, resource_${index}, ${size}},\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from resources.rc by embed.cmake.\n#include \"resources/embedded.h\"\n\n"
  "${arrays}\nconst EmbeddedResource embedded_resources[] = {\n${entries}};\n"
  "const size_t embedded_resource_count = ${entry_count};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
