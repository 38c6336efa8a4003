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

}  // namespace polling::ftpe
