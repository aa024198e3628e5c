# test_frame_draws sees every draw of a frame: the show's calls of the two libGL draw functions reach
# the test's recorders first.
target_link_options(test_frame_draws PRIVATE -Wl,--wrap=glDrawElements -Wl,--wrap=glDrawArrays)
