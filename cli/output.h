// kalk's two output channels: standard output through a bounded buffer of its own, written out
// when it fills or when asked (before kalk waits for input), and the error channel written at
// once. Standard output is written at line ends only: a line of up to BufferBytes goes out in
// one write, so that a kalk ended by a signal between two writes leaves no line half written. Where the bytes
// go is pluggable, so that a test or a fuzz target can catch them or make a write fail. No heap: a failure
// anywhere must still be reportable.
#pragma once

#include <cstddef>
#include <string_view>

namespace Cli::Output {

enum class Channel : unsigned char { Standard, Error };

// Where the bytes go. Write puts all size bytes on the channel and returns true, or returns
// false with errno set when the channel failed.
struct Sink {
  bool (*Write)(void* context, Channel channel, const char* data, size_t size);
  void* Context;
};

// The buffer of standard output holds this many bytes.
inline constexpr size_t BufferBytes = 1 << 16;

// Starts over on a new sink: the buffer empty, no failure recorded.
void Attach(const Sink& sink);

// Adds text to standard output; when the buffer fills, the whole lines in it are written out
// and the line begun stays. A line longer than the buffer goes out a buffer at a time. After a
// failed write nothing more is written.
void Put(std::string_view text);

// Writes out what the buffer holds; false when a write of standard output has failed, now or
// before.
bool Flush();

// Whether a write of standard output has failed, and the errno it failed with.
bool Failed();
int FailureErrno();

// Writes text on the error channel at once, after what standard output holds, so that the two
// keep their order where they meet. A failure of the error channel is not recorded: there is
// nowhere left to report it.
void PutError(std::string_view text);

}  // namespace Cli::Output
