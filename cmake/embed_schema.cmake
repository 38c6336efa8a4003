# Writes the four schema scripts into one C++ source as raw string literals.
set(content "// Generated from schema/*.sql; do not edit.\n#include \"db/schema.hpp\"\nnamespace polling::db {\n")
foreach(name sys app stk his)
  file(READ ${SCHEMA_DIR}/${name}.sql sql)
  string(APPEND content "const char* const kSchema_${name} = R\"zsql(${sql})zsql\";\n")
endforeach()
string(APPEND content "}\n")
file(WRITE ${OUT} "${content}")
