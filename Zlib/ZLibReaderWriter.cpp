#include "Zlib/ZLibReaderWriter.h"

#include <zlib.h>

#include <algorithm>
#include <new>

namespace {

// One inflate run: the zlib stream and the output window it writes into.
class Inflater {
 public:
  Inflater(OutputBuffer* output, PackStatus* status) : out_(output), status_(status) {}
  ~Inflater() {
    if (live_) inflateEnd(&z_);
  }

  bool Start();
  bool Feed(MemoryReader* input, uint32_t count);
  bool Finish();

 private:
  bool OpenWindow();
  bool NextWindow() {
    out_->set_cursor(out_->cursor() + window_);
    return OpenWindow();
  }
  bool Fail(ResultCode code, int line) {
    status_->Fail(code, line, __FILE__);
    return false;
  }

  OutputBuffer* out_;
  PackStatus* status_;
  z_stream z_{};
  bool live_ = false;
  uint32_t window_ = 0;  // room given to zlib at the cursor
  size_t kept_ = 0;      // the vector's size before the latest growth: never cut below it
};

// Opens a window of up to 1 MiB at the cursor. Within capacity the caller reserved, the window
// stops at the capacity so that a reserved vector is never moved.
bool Inflater::OpenWindow() {
  std::vector<uint8_t>& bytes = out_->bytes();
  const size_t cursor = out_->cursor();
  const size_t capacity = bytes.capacity();
  window_ = ZLibReaderWriter::kWindow;
  if (capacity > cursor && capacity - cursor < window_)
    window_ = static_cast<uint32_t>(capacity - cursor);
  if (cursor > bytes.max_size() - window_) return Fail(kPackOutOfRange, __LINE__);
  kept_ = bytes.size();
  if (bytes.size() < cursor + window_) {
    try {
      bytes.resize(cursor + window_);
    } catch (const std::bad_alloc&) {
      return Fail(kPackOutOfRange, __LINE__);
    }
  }
  z_.next_out = bytes.data() + cursor;
  z_.avail_out = window_;
  return true;
}

bool Inflater::Start() {
  if (!OpenWindow()) return false;
  switch (inflateInit(&z_)) {
    case Z_OK:
      live_ = true;
      return true;
    case Z_MEM_ERROR:
      return Fail(kPackOutOfRange, __LINE__);
    case Z_STREAM_ERROR:
      return Fail(kPackBadData, __LINE__);
    default:  // Z_VERSION_ERROR and anything unforeseen
      return Fail(kPackZlibFailed, __LINE__);
  }
}

bool Inflater::Feed(MemoryReader* input, uint32_t count) {
  if (count > input->remaining()) return Fail(kPackOutOfRange, __LINE__);
  z_.next_in = const_cast<Bytef*>(input->cursor());
  z_.avail_in = count;
  input->SeekTo(input->position() + count);
  for (;;) {
    const uInt in = z_.avail_in, out = z_.avail_out;
    const int r = inflate(&z_, Z_NO_FLUSH);
    // A finished stream ends the feed even with input left: what follows it is not ours.
    if (r == Z_STREAM_END || z_.avail_in == 0) return true;
    switch (r) {
      case Z_OK:
      case Z_BUF_ERROR:
        if (z_.avail_out == 0) {
          if (!NextWindow()) return false;
        } else if (z_.avail_in == in && z_.avail_out == out) {
          return Fail(kPackZlibFailed, __LINE__);  // stuck: no progress with room on both sides
        }
        break;
      case Z_NEED_DICT:
      case Z_DATA_ERROR:
      case Z_STREAM_ERROR:
        return Fail(kPackBadData, __LINE__);
      case Z_MEM_ERROR:
        return Fail(kPackOutOfRange, __LINE__);
      default:
        return Fail(kPackZlibFailed, __LINE__);
    }
  }
}

bool Inflater::Finish() {
  for (;;) {
    const int r = inflate(&z_, Z_FINISH);
    if (r == Z_STREAM_END) break;
    // Under Z_FINISH zlib reports a full window as Z_BUF_ERROR, not Z_OK: output still pending
    // when the last input byte went in gets a new window; with room left, the input ran out.
    if ((r != Z_OK && r != Z_BUF_ERROR) || z_.avail_out != 0)
      return Fail(kPackZlibFailed, __LINE__);
    if (!NextWindow()) return false;
  }
  const size_t end = out_->cursor() + (window_ - z_.avail_out);
  out_->set_cursor(end);
  out_->bytes().resize(std::max(end, kept_));
  live_ = false;
  switch (inflateEnd(&z_)) {
    case Z_OK:
      return true;
    case Z_STREAM_ERROR:
      return Fail(kPackBadData, __LINE__);
    default:
      return Fail(kPackZlibFailed, __LINE__);
  }
}

}  // namespace

void ZLibReaderWriter::Inflate(uint32_t inputCount, OutputBuffer* output, MemoryReader* input,
                               PackStatus* status) {
  Inflater inflater(output, status);
  if (!inflater.Start()) return;
  for (uint32_t slices = inputCount / kWindow; slices != 0; --slices)
    if (!inflater.Feed(input, kWindow)) return;
  if (inputCount % kWindow != 0 && !inflater.Feed(input, inputCount % kWindow)) return;
  inflater.Finish();
}
