// The show's own times: where the second sequence starts and where the show ends, in seconds of music
// and in the whole milliseconds of the show's clock. Everything that needs them (the loop, the tools,
// the web page through the build) takes them from here.
#pragma once

#include <cstdint>

constexpr double second_sequence_start = 96.744;
constexpr double show_end = 155.244;

constexpr uint32_t second_sequence_start_ms = 96744;
constexpr uint32_t show_end_ms = 155244;
// The last whole millisecond of each sequence: the last clock readings that draw it.
constexpr uint32_t first_sequence_last_ms = second_sequence_start_ms - 1;
constexpr uint32_t show_last_ms = show_end_ms - 1;

static_assert(second_sequence_start_ms / 1000.0 == second_sequence_start, "the two forms must agree");
static_assert(show_end_ms / 1000.0 == show_end, "the two forms must agree");
