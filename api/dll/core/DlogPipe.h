#pragma once
// The log-viewer target: the library is the client of the viewer's pipe
// "\\.\pipe\VexoECAT_LogViewer". A connect thread looks for the viewer in
// the background; texts that come while no viewer is connected are dropped.
// Each text waits for the viewer's one-byte acknowledgement for at most
// kPipeAckTimeout; a text left unanswered closes the pipe, and no new
// connection is made for kPipeHoldOff, so a viewer that stops answering
// costs the tracing threads one time-out, not one per text.

#include <chrono>

namespace vexo {

inline constexpr const char* kLogViewerPipeName = "\\\\.\\pipe\\VexoECAT_LogViewer";
inline constexpr std::chrono::milliseconds kPipeAckTimeout{1000};
inline constexpr std::chrono::milliseconds kPipeHoldOff{5000};
inline constexpr std::chrono::milliseconds kPipeRetryPeriod{10};

// Sends the text with its terminator and waits for the acknowledgement;
// without a connection, starts the connect thread and drops the text.
void _ecDlog_WritePipe(const char* text);

// Starts the connect thread unless it runs or the pipe is connected. The
// thread is not waited for.
void _ecDlog_StartPipeConnect();
// Closes a connected pipe; otherwise asks the connect thread to stop and
// waits at most 100 ms for it.
void _ecDlog_ClosePipe();
// Body of the connect thread: tries every 10 ms until connected or asked to
// stop.
void _ecDlog_PipeConnectThread();

}  // namespace vexo
