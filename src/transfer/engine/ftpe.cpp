// The FTP engine, loaded by the program with dlopen; it reads the job file FtpE.ini
// beside the library. Its entry point comes with the transfer commands.
