// Streaming MP3 decoding (libmpg123): interleaved float samples in [-1, 1], with the encoder's delay
// and padding trimmed (gapless), so that sample 0 is the first sample of the music.
#pragma once

#include <cstddef>
#include <string>

struct Mp3Decoder;

// Null and a reason in error when the file cannot be opened or decoded.
Mp3Decoder* mp3_decoder_open(const char* path, std::string* error);
// The same, converted by the decoder to rate and channels (1 or 2) as it decodes.
Mp3Decoder* mp3_decoder_open_as(const char* path, int rate, int channels, std::string* error);
int mp3_decoder_rate(const Mp3Decoder* decoder);
int mp3_decoder_channels(const Mp3Decoder* decoder);
// Reads up to frame_count frames (one sample per channel each) into out; returns the frames read,
// 0 at the end of the track.
size_t mp3_decoder_read(Mp3Decoder* decoder, float* out, size_t frame_count);
// Moves the read point to frame (counted from the first frame of the music); false when it cannot.
bool mp3_decoder_seek(Mp3Decoder* decoder, size_t frame);
// The track's length in frames (exact when the file carries an encoder tag), or -1 when unknown.
long long mp3_decoder_length(Mp3Decoder* decoder);
void mp3_decoder_close(Mp3Decoder* decoder);
