// LAME in constant bit rate with the info tag on: the first frame of the stream is reserved for the
// tag, and it is filled in once the encoder knows the padding at the end.
#include "mp3_writer.h"

#include <lame/lame.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace music {

bool write_mp3(const Bus& audio, int kbps, const char* path, std::string* error) {
  std::unique_ptr<lame_global_flags, int (*)(lame_global_flags*)> gf(lame_init(), lame_close);
  if (!gf) {
    *error = "the MP3 encoder could not start";
    return false;
  }
  lame_set_in_samplerate(gf.get(), kRate);
  // Left unset, LAME may pick a lower output rate to suit the bit rate, while decode in main.cpp
  // accepts kRate only.
  lame_set_out_samplerate(gf.get(), kRate);
  lame_set_num_channels(gf.get(), 2);
  lame_set_mode(gf.get(), JOINT_STEREO);
  lame_set_VBR(gf.get(), vbr_off);
  lame_set_brate(gf.get(), kbps);
  lame_set_quality(gf.get(), 2);
  lame_set_bWriteVbrTag(gf.get(), 1);
  if (lame_init_params(gf.get()) < 0) {
    *error = "the MP3 encoder rejected its settings";
    return false;
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "wb"), std::fclose);
  if (!file) {
    *error = std::string(path) + ": cannot open for writing";
    return false;
  }
  const int chunk = 8192;
  // LAME's worst case for n samples is 1.25 n + 7200 bytes, here 10240 + 7200 = 17440. The flush
  // and the info frame reuse this buffer.
  std::vector<unsigned char> buffer(chunk * 5 / 4 + 7200);
  for (size_t at = 0; at < audio.size(); at += chunk) {
    const int n = static_cast<int>(std::min<size_t>(chunk, audio.size() - at));
    const int bytes = lame_encode_buffer_ieee_float(gf.get(), audio.l.data() + at, audio.r.data() + at, n,
                                                    buffer.data(), static_cast<int>(buffer.size()));
    // LAME may return 0 bytes while it gathers a full frame, which passes as an empty write. A
    // negative result is an error code and is tested first, before it could be used as a size.
    if (bytes < 0 || std::fwrite(buffer.data(), 1, bytes, file.get()) != static_cast<size_t>(bytes)) {
      *error = std::string(path) + (bytes < 0 ? ": the MP3 encoder failed" : ": write failed");
      return false;
    }
  }
  const int tail = lame_encode_flush(gf.get(), buffer.data(), static_cast<int>(buffer.size()));
  if (tail < 0 || std::fwrite(buffer.data(), 1, tail, file.get()) != static_cast<size_t>(tail)) {
    *error = std::string(path) + ": the MP3 encoder failed at the end of the track";
    return false;
  }
  // This has to follow the flush, when the padding is known. A size above the buffer's means that
  // nothing was copied; otherwise the frame overwrites the one reserved at offset 0.
  const size_t tag = lame_get_lametag_frame(gf.get(), buffer.data(), buffer.size());
  if (tag == 0 || tag > buffer.size() || std::fseek(file.get(), 0, SEEK_SET) != 0 ||
      std::fwrite(buffer.data(), 1, tag, file.get()) != tag) {
    *error = std::string(path) + ": could not write the LAME info frame";
    return false;
  }
  // The deleter drops the result of fclose, so flushing here is what brings a late write error to
  // the caller.
  if (std::fflush(file.get()) != 0) {
    *error = std::string(path) + ": write failed";
    return false;
  }
  return true;
}

}  // namespace music
