#pragma once

namespace telmor::app {

// The first thing the program does: the level filter from TELMOR_LOG (else the fallback), the
// log database layer when the database can be opened, the console layer on standard output,
// the fatal-error hook, then the event "TELMOR Client starting". Rows still waiting for the
// database are written when the process exits (std::exit or returning from main), with a
// time limit so a locked database cannot hold the exit up.
void start_logging();

// What start_logging registers to run at exit; callable earlier, and more than once.
void flush_log_database();

}  // namespace telmor::app
