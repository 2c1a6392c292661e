// The commands' standard output, through a stream that notes the first
// write that fails: a reader that closed the pipe (`| head -1`), a full
// disk (`> /dev/full`). The process ignores SIGPIPE (the SOAP transport
// must not die of a closed connection), so a closed pipe shows only as the
// EPIPE of a write.
//
// After the first failure every further write is dropped; loops that
// print long listings ask Failed() and stop. Finish() gives the exit
// status: quiet on a closed pipe, as a program ended by that pipe would
// be, else the cause on standard error and 1.
//
// Stream() and Finish() on the main thread; the stream itself may be
// written from any thread (stdio locks it).
#ifndef HOST_STANDARD_OUTPUT_H_
#define HOST_STANDARD_OUTPUT_H_

#include <cstdio>

class StandardOutput {
 public:
  // The exit status of a command whose reader closed the pipe: that of a
  // program ended by SIGPIPE, as the shell reports it.
  static constexpr int kClosedPipeStatus = 128 + 13;

  // The stream over descriptor 1, made on the first call (fully buffered
  // into a file or pipe, by lines on a terminal). Never null: without a
  // stream of its own it is stdout.
  static FILE* Stream();

  // The descriptor |stream| writes to: 1 for Stream(), else fileno().
  static int DescriptorOf(FILE* stream);

  // Whether a write of Stream() or of stdout has failed.
  static bool Failed();

  // |hook| (null for none) is called before a write of Stream() that may
  // wait for its reader: into a pipe, socket or terminal, more than it
  // takes at once or while it takes nothing, so that what the caller holds
  // while it prints (a listing's read of the account file) is given up
  // before the wait and no other program waits as long as the reader
  // does. Main thread.
  static void SetBeforeWaitingWrite(void (*hook)());

  // Flushes Stream() and stdout. |status| when everything went out;
  // kClosedPipeStatus when the reader closed the pipe; else 1 after the
  // line "ryxhost: write error: <cause>" on standard error.
  static int Finish(int status);
};

#endif  // HOST_STANDARD_OUTPUT_H_
