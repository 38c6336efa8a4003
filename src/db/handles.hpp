#pragma once
// Owning pointers for Firebird handles (see the deleters in fb.hpp).
#include <memory>

#include "db/fb.hpp"

namespace polling::db::fb {

using StatementPtr = std::unique_ptr<Firebird::IStatement, FreeStatement>;
using ResultSetPtr = std::unique_ptr<Firebird::IResultSet, CloseResultSet>;
using TransactionPtr = std::unique_ptr<Firebird::ITransaction, RollbackTransaction>;
using AttachmentPtr = std::unique_ptr<Firebird::IAttachment, DetachAttachment>;

}  // namespace polling::db::fb
