# Benchmarks for scripts/windows.sh --bench: the frame-cost benchmark cross-built, run under Wine
# beside the Linux build's.
add_executable(bench_frame_cost ${root}/bench/frame_cost/main.cpp)
target_link_libraries(bench_frame_cost PRIVATE marrowick_core)
# The heard-latency benchmark's player: run under Wine by the Linux build's bench_heard_latency
# --windows-player, which records what the WASAPI output plays on a private PulseAudio server.
add_executable(bench_heard_player ${root}/bench/heard_latency/player_main.cpp ${root}/bench/heard_latency/player.cpp)
target_link_libraries(bench_heard_player PRIVATE marrowick_core)
