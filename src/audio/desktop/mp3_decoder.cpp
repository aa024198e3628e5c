// Streaming MP3 decoding with libmpg123: float output at the file's own rate and channel count,
// gapless (the encoder's delay and padding, as the LAME tag records them, are cut off).
#include "audio/desktop/mp3_decoder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <mpg123.h>

#include "audio/desktop/file_open.h"

struct Mp3Decoder {
  mpg123_handle* handle = nullptr;
  int fd = -1;
  int rate = 0;
  int channels = 0;
  bool ended = false;
};

void mp3_decoder_close(Mp3Decoder* decoder) {
  if (!decoder) return;
  if (decoder->handle) {
    mpg123_close(decoder->handle);
    mpg123_delete(decoder->handle);
  }
  if (decoder->fd >= 0) close_music_file(decoder->fd);
  delete decoder;
}

namespace {

Mp3Decoder* fail(Mp3Decoder* decoder, std::string* error, const std::string& reason) {
  mp3_decoder_close(decoder);
  if (error) *error = reason;
  return nullptr;
}

// Opens path; with out_rate and out_channels above 0, the library converts to them as it decodes.
Mp3Decoder* open_decoder(const char* path, long out_rate, int out_channels, std::string* error) {
  // Needed by libmpg123 before 1.27 only; harmless (and cheap) to repeat.
  mpg123_init();
  Mp3Decoder* decoder = new Mp3Decoder;
  decoder->fd = open_music_file(path);
  if (decoder->fd < 0) return fail(decoder, error, std::strerror(errno));

  int code = MPG123_OK;
  decoder->handle = mpg123_new(nullptr, &code);
  if (!decoder->handle) return fail(decoder, error, mpg123_plain_strerror(code));
  mpg123_handle* mh = decoder->handle;
  // Quiet: the library would otherwise print its notes about damaged frames on standard error.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
  mpg123_format_none(mh);
  if (out_rate > 0) {
    mpg123_format(mh, out_rate, out_channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32);
  } else {
    const long* rates = nullptr;
    size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (size_t i = 0; i < rate_count; ++i)
      mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
  }

  if (mpg123_open_fd(mh, decoder->fd) != MPG123_OK) return fail(decoder, error, mpg123_strerror(mh));
  long rate = 0;
  int channels = 0, encoding = 0;
  code = mpg123_getformat(mh, &rate, &channels, &encoding);
  if (code == MPG123_DONE) return fail(decoder, error, "not an MP3 file: no MPEG audio frames in it");
  if (code != MPG123_OK)
    return fail(decoder, error, std::string("not an MP3 file: ") + mpg123_plain_strerror(mpg123_errcode(mh)));
  if (encoding != MPG123_ENC_FLOAT_32 || (channels != 1 && channels != 2) ||
      (out_rate > 0 && (rate != out_rate || channels != out_channels)))
    return fail(decoder, error, "the decoder cannot give 32-bit float samples in the format asked for");
  // Keep this format for the whole stream: a later frame of another rate is converted, not switched to.
  mpg123_format_none(mh);
  mpg123_format(mh, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32);
  decoder->rate = static_cast<int>(rate);
  decoder->channels = channels;
  return decoder;
}

}  // namespace

Mp3Decoder* mp3_decoder_open(const char* path, std::string* error) { return open_decoder(path, 0, 0, error); }

Mp3Decoder* mp3_decoder_open_as(const char* path, int rate, int channels, std::string* error) {
  return open_decoder(path, rate, channels, error);
}

int mp3_decoder_rate(const Mp3Decoder* decoder) { return decoder->rate; }

int mp3_decoder_channels(const Mp3Decoder* decoder) { return decoder->channels; }

size_t mp3_decoder_read(Mp3Decoder* decoder, float* out, size_t frame_count) {
  const size_t frame_bytes = sizeof(float) * static_cast<size_t>(decoder->channels);
  unsigned char* bytes = reinterpret_cast<unsigned char*>(out);
  size_t filled = 0;  // bytes
  const size_t wanted = frame_count * frame_bytes;
  while (!decoder->ended && filled < wanted) {
    size_t done = 0;
    const int code = mpg123_read(decoder->handle, bytes + filled, wanted - filled, &done);
    filled += done;
    // A damaged frame is skipped by the library itself; any other error ends the track here.
    if (code == MPG123_DONE || (code != MPG123_OK && code != MPG123_NEW_FORMAT && done == 0)) decoder->ended = true;
  }
  return filled / frame_bytes;
}

bool mp3_decoder_seek(Mp3Decoder* decoder, size_t frame) {
  const off_t reached = mpg123_seek(decoder->handle, static_cast<off_t>(frame), SEEK_SET);
  if (reached < 0) return false;
  decoder->ended = false;
  return true;
}

long long mp3_decoder_length(Mp3Decoder* decoder) {
  const off_t length = mpg123_length(decoder->handle);
  return length < 0 ? -1 : static_cast<long long>(length);
}
