// Output to Windows's default sound device through WASAPI, in shared mode and event-driven: the
// engine signals an event whenever it wants more, and a thread of our own fills what is free of the
// buffer from output_pull. Before each fill, IAudioClock says how far the device has played (in its
// own unit per second, GetFrequency) and when (a performance-counter stamp in 100 ns units): what was
// written beyond that is still to play before the frames of the fill.
//
// Everything COM is made and used on the output's thread. The thread allocates nothing, takes no lock
// of its own and prints nothing while it plays; output_pull is the same block source as on Linux.
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include <windows.h>

#include <audioclient.h>
#include <avrt.h>
#include <mmdeviceapi.h>

#include "audio/desktop/output.h"

namespace {

constexpr int wasapi_channels = 2;
constexpr REFERENCE_TIME buffer_duration = 200000;  // 20 ms, in 100 ns units
// The engine asks every period (10 ms); a device that has not asked for this long has gone away
// (Wine stops signalling when its sound server dies).
constexpr DWORD silence_means_gone_ms = 2000;
// deliberate: longer than the outputs' deadline (output_deadline_seconds). It covers the whole of the
// thread's start (COM, the device, the stream and its first fill) rather than one answer, and under
// Wine that includes loading Wine's sound driver and its connection to the sound server.
constexpr double start_timeout_seconds = 5.0;

struct WasapiOutput {
  AudioSystem* system = nullptr;
  std::thread player;
  std::atomic<bool> stopping{false};
  HANDLE wake = nullptr;   // signalled by the engine when it wants sound, and by close
  HANDLE ready = nullptr;  // signalled by the thread once it plays or has failed
  bool opened = false;     // set by the thread before it signals ready
  std::string reason;      // why it did not open, written by the thread before it signals ready
  // Made on the thread.
  IMMDeviceEnumerator* enumerator = nullptr;
  IMMDevice* device = nullptr;
  IAudioClient* client = nullptr;
  IAudioRenderClient* render = nullptr;
  IAudioClock* clock = nullptr;
  UINT32 buffer_frames = 0;
  UINT64 written = 0;  // frames handed to the device since the stream was made
  int rate = 0;
  UINT64 clock_frequency = 0;
  LARGE_INTEGER counter_frequency{};
};

template <typename T>
void release(T** object) {
  if (*object) (*object)->Release();
  *object = nullptr;
}

std::string hresult_text(const char* what, HRESULT result) {
  char text[160];
  std::snprintf(text, sizeof text, "%s (0x%08lx)", what, static_cast<unsigned long>(result));
  return text;
}

bool fail(std::string* reason, const char* what, HRESULT result) {
  return output_fails(reason, hresult_text(what, result));
}

bool device_gone(HRESULT result) {
  return result == AUDCLNT_E_DEVICE_INVALIDATED || result == AUDCLNT_E_SERVICE_NOT_RUNNING ||
         result == AUDCLNT_E_RESOURCES_INVALIDATED;
}

// The shared-mode stream: 32-bit float stereo at the engine's own rate, so that the engine converts
// nothing. False with the reason when the device cannot take it.
bool make_stream(WasapiOutput* output, std::string* reason) {
  HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                    reinterpret_cast<void**>(&output->enumerator));
  if (FAILED(result)) return fail(reason, "no sound device (the audio service has none to offer)", result);
  result = output->enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &output->device);
  if (FAILED(result)) return fail(reason, "no sound device", result);
  result =
      output->device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&output->client));
  if (FAILED(result)) return fail(reason, "the sound device cannot be opened", result);
  WAVEFORMATEX* mix = nullptr;
  result = output->client->GetMixFormat(&mix);
  if (FAILED(result)) return fail(reason, "the sound device has no mix format", result);
  const DWORD rate = mix->nSamplesPerSec;
  CoTaskMemFree(mix);

  WAVEFORMATEXTENSIBLE format{};
  format.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
  format.Format.nChannels = wasapi_channels;
  format.Format.nSamplesPerSec = rate;
  format.Format.wBitsPerSample = 32;
  format.Format.nBlockAlign = wasapi_channels * sizeof(float);
  format.Format.nAvgBytesPerSec = rate * format.Format.nBlockAlign;
  format.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
  format.Samples.wValidBitsPerSample = 32;
  format.dwChannelMask = SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT;
  format.SubFormat = KSDATAFORMAT_SUBTYPE_IEEE_FLOAT;
  result = output->client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, buffer_duration, 0,
                                      &format.Format, nullptr);
  if (FAILED(result)) return fail(reason, "the sound device refuses 32-bit float stereo in shared mode", result);
  if (FAILED(result = output->client->SetEventHandle(output->wake)) ||
      FAILED(result = output->client->GetBufferSize(&output->buffer_frames)) ||
      FAILED(result =
                 output->client->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&output->render))) ||
      FAILED(result = output->client->GetService(__uuidof(IAudioClock), reinterpret_cast<void**>(&output->clock))) ||
      FAILED(result = output->clock->GetFrequency(&output->clock_frequency)) || output->clock_frequency == 0)
    return fail(reason, "the sound device's stream cannot be set up", result);
  QueryPerformanceFrequency(&output->counter_frequency);

  output->rate = static_cast<int>(rate);
  output_opened(output->system, output->rate, wasapi_channels, static_cast<int>(output->buffer_frames));
  return true;
}

// Fills what is free of the device's buffer; delay: when its first frame is heard. The result of the
// first call that failed, else S_OK.
HRESULT fill(WasapiOutput* output, OutputDelay delay) {
  UINT32 padding = 0;
  HRESULT result = output->client->GetCurrentPadding(&padding);
  if (FAILED(result)) return result;
  const UINT32 frames = output->buffer_frames - padding;
  if (frames == 0) {
    output_pull(output->system, nullptr, 0, delay);
    return S_OK;
  }
  BYTE* data = nullptr;
  result = output->render->GetBuffer(frames, &data);
  if (FAILED(result)) return result;
  output_pull(output->system, reinterpret_cast<float*>(data), static_cast<int>(frames), delay);
  output->written += frames;
  return output->render->ReleaseBuffer(frames, 0);
}

// How far the device has played, and when: the frames written beyond that play before the next.
OutputDelay device_delay(WasapiOutput* output) {
  UINT64 position = 0, stamp = 0;
  if (FAILED(output->clock->GetPosition(&position, &stamp))) return {};
  // The stamp is the performance counter in 100 ns units; the heard clock runs on monotonic_seconds.
  // Reading both clocks now relates them whatever their origins.
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const double now = monotonic_seconds();
  const double counter_now = static_cast<double>(counter.QuadPart) * 1e7 / output->counter_frequency.QuadPart;
  const double at = now - (counter_now - static_cast<double>(stamp)) * 1e-7;
  const double heard = static_cast<double>(position) * output->rate / static_cast<double>(output->clock_frequency);
  return output_delay(at, static_cast<double>(output->written) - heard);
}

void play(WasapiOutput* output) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  std::string reason;
  bool ok = make_stream(output, &reason);
  HRESULT result = S_OK;
  // The whole buffer is filled before the engine starts, so it starts with sound rather than an underrun.
  if (ok && (FAILED(result = fill(output, {})) || FAILED(result = output->client->Start()))) {
    reason = hresult_text("the sound device does not start", result);
    ok = false;
  }
  output->opened = ok;
  output->reason = reason;
  SetEvent(output->ready);
  if (ok) {
    DWORD task_index = 0;
    HANDLE task = AvSetMmThreadCharacteristicsW(L"Pro Audio", &task_index);
    const char* lost = nullptr;
    while (!output->stopping) {
      if (WaitForSingleObject(output->wake, silence_means_gone_ms) == WAIT_TIMEOUT) {
        lost = "the device stopped asking for sound";
        break;
      }
      if (output->stopping) break;
      result = fill(output, device_delay(output));
      if (FAILED(result)) {
        lost = device_gone(result) ? "the device went away" : "writing to the device failed";
        break;
      }
    }
    if (lost) output_lost(output->system, lost);
    output->client->Stop();
    if (task) AvRevertMmThreadCharacteristics(task);
  }
  release(&output->clock);
  release(&output->render);
  release(&output->client);
  release(&output->device);
  release(&output->enumerator);
  if (SUCCEEDED(com)) CoUninitialize();
}

void close_wasapi(AudioSystem* system) {
  WasapiOutput* output = output_record_of<WasapiOutput>(system);
  if (!output) return;
  output->stopping = true;
  if (output->wake) SetEvent(output->wake);
  if (output->player.joinable()) output->player.join();
  if (output->wake) CloseHandle(output->wake);
  if (output->ready) CloseHandle(output->ready);
  delete output;
}

bool open_wasapi(AudioSystem* system, std::string* reason) {
  WasapiOutput* output = new WasapiOutput;
  output->system = system;
  output_keep(system, output);
  output->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  output->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!output->wake || !output->ready) return output_fails(reason, "cannot make the sound thread's events");
  output->player = std::thread(play, output);
  // deliberate: not output_gave_up. On Windows the line for no output at all is the one the viewer gets.
  if (WaitForSingleObject(output->ready, static_cast<DWORD>(start_timeout_seconds * 1000)) != WAIT_OBJECT_0)
    return output_fails(reason, "the sound device did not answer");
  if (!output->opened) return output_fails(reason, output->reason);
  return true;
}

}  // namespace

const AudioOutput output_wasapi = {"wasapi", open_wasapi, close_wasapi};
