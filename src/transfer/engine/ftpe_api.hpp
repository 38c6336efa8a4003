#pragma once
// The entry points of the FTP engine libFtpE.so, as the program looks them up with dlsym.
// The engine reads the job file FtpE.ini from the program directory: the directory named
// by ZORVAN_POLLING_HOME, or else the engine's own directory.

namespace polling::ftpe {

// Runs the transfer the job file describes and returns when it is over. Never throws.
using ExecFtpEProc = void (*)();
inline constexpr const char* kExecFtpE = "ExecFtpE";

// What went wrong in the last ExecFtpE of this load: one line per failure, "<store>\t<text>\n";
// empty when everything was transferred. The text stays valid until the next ExecFtpE or
// until the library is unloaded.
using FtpEResultProc = const char* (*)();
inline constexpr const char* kFtpEResult = "FtpEResult";

// What the last ExecFtpE of this load did with each file it met, in the order it met
// them: one line per file, "<store>\t<outcome>\t<file name>\t<remark>\n", the outcome one
// of kSent, kFetched, kKept, kSkipped, kFailed. The text stays valid as FtpEResult's.
using FtpEReportProc = const char* (*)();
inline constexpr const char* kFtpEReport = "FtpEReport";

// What a transfer has moved so far, told while ExecFtpE runs: the station's store code,
// the package's name, the bytes moved and the package's size (0 while it is unknown).
// Called on the thread that called ExecFtpE, at the start of each package and as it moves.
using FtpEProgress = void (*)(void* context, const char* store, const char* name, long long done, long long total);
// Sets the progress callback of the next ExecFtpE runs of this load; null stops the calls.
// An engine without this entry point runs without telling its progress.
using FtpESetProgressProc = void (*)(FtpEProgress progress, void* context);
inline constexpr const char* kFtpESetProgress = "FtpESetProgress";

// Checks the server of section SYSTEM of the check's job file kCheckJobFile (beside
// FtpE.ini, so that a check leaves the job file of a running transfer alone) step by step: connect, TLS, login,
// the folder /Polling, a data connection, a probe file put into /Polling and deleted.
// One line per step tried, "<step>\t<OK or FAILED>\t<remark or what failed and what to
// do>\n"; the steps after a failed one are not tried. Never throws; the text stays
// valid until the next call or until the library is unloaded.
using FtpECheckProc = const char* (*)();
inline constexpr const char* kFtpECheck = "FtpECheck";
inline constexpr const char* kCheckJobFile = "FtpECheck.ini";

inline constexpr const char* kSent = "Sent";
inline constexpr const char* kFetched = "Fetched";
inline constexpr const char* kKept = "Kept";        // a local file of that name exists
inline constexpr const char* kSkipped = "Skipped";  // not a package
inline constexpr const char* kFailed = "Failed";

}  // namespace polling::ftpe
