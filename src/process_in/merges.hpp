#pragma once
// The merge routines of Process In, one per kind of job row, and their dispatch. Each
// routine merges the current job row of a station's package into the central databases
// through the MergeJob, which holds the job's transactions; the caller commits the job
// after the routine returns. Errors travel on as DbError (see merge_job.hpp).
#include "process_in/merge_job.hpp"

namespace polling::process_in {

// Master files: stores, regions, user groups and access rights, users, the simple
// master tables, measurements, colour/size, customers and suppliers.
void mergeSys1(MergeJob& job);
void mergeSys4(MergeJob& job);
void mergeApp1(MergeJob& job);
void mergeApp2(MergeJob& job);
void mergeApp4(MergeJob& job);
void mergeApp5(MergeJob& job);
void mergeAppCs(MergeJob& job);
// The stock master with its sub-tables, and the promotions.
void mergeApp3(MergeJob& job);
void mergeApp3P(MergeJob& job);
// Stock journals, movements, suppliers' stock information and vouchers.
void mergeStk11(MergeJob& job);
void mergeStk12(MergeJob& job);
void mergeStk13(MergeJob& job);
void mergeStk14(MergeJob& job);
// Sales transactions.
void mergePos21(MergeJob& job);
// Audit roll and activity log; customer sales log and balances.
void mergeHis31(MergeJob& job);
void mergeCus41(MergeJob& job);
// A preference file copied into the program directory.
void mergeStp(MergeJob& job);

// Runs the routine that the job row selects (by P_TYPE exactly, P_FILENO as a number,
// P_TABLE in upper case; the first matching line of the dispatch table decides) when
// it works at this store. A row that no routine takes, or whose routine does not work
// here, is passed over: the result is then false. A P_TABLE that is not a plain table
// name (letters, digits, "_", "$") is refused with DbError "Table unknown" before any
// SQL is built from it.
bool mergeJobRow(MergeJob& job);

// The package databases besides the stock database (which holds the job rows, and is
// open before any job runs) that the routines of `jobs` read at this store, each once, in
// the order the jobs first read them.
std::vector<Db> otherPackageDatabasesRead(const std::vector<JobRow>& jobs, const MergeContext& context);

}  // namespace polling::process_in
