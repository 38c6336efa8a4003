#pragma once
// The SQL scripts of the four databases, compiled into the program, and their use.
#include <string>

namespace polling::db {

class Attachment;

extern const char* const kSchema_sys;
extern const char* const kSchema_app;
extern const char* const kSchema_stk;
extern const char* const kSchema_his;

enum class DatabaseKind { System, Application, Stock, History };

const char* schemaScript(DatabaseKind kind);

// Runs every statement of a script in one transaction; throws DbError naming the
// failing statement.
void executeScript(Attachment& db, const std::string& script);

}  // namespace polling::db
