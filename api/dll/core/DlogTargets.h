#pragma once
// The four targets of the call trace, chosen by "LogType". Each writes the
// text exactly as given, under the trace lock; a failing target loses the
// text silently.

namespace vexo {

// Writes to the target of the running "LogType"; any other value writes
// nothing.
void _ecDlog_WriteTarget(const char* text);

// Appends to the hourly file made from "LogFilePath" (folders created).
void _ecDlog_WriteFile(const char* text);
void _ecDlog_WriteDebugger(const char* text);
// _ecDlog_WritePipe is in DlogPipe.h.
void _ecDlog_WriteMemLog(const char* text);

}  // namespace vexo
