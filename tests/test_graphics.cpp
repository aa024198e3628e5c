// Graphics start-up on fixture assets: the projection it fills, the render targets, the screen quad, the
// letterbox of the window's pass, the entry-point check, and the composite uniforms that the second
// sequence inherits from the first.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "app/frame_loop.h"
#include "app/start_up.h"
#include "gpu/graphics.h"
#include "show/matrix.h"
#include "float_bits.h"
#include "gl_context.h"
#include "scene_fixture.h"

// Compares what start-up and drawing leave in a real GL context with fixed expectations, mostly by
// asking GL for object sizes, bindings, uniforms and pixels. Tests that need the context get it
// through started_scene_window and stop if that returns null. They share the global gpu and the
// context's state, and uniforms stay in the composite program from one draw to the next, so the
// order of draw_frame and start_drawing_at calls within a test matters. A test that replaces an
// entry point or the framebuffer size puts the real one back for those that follow.
TEST(Graphics, StartUpGivesTheShowsProjection) {
  float m[16];
  build_projection_matrix(m);
  ASSERT_NE(started_scene_window(), nullptr) << "needs a display";
  for (int i = 0; i < 16; ++i) EXPECT_EQ(float_bits(gpu.projection_matrix[i]), float_bits(m[i])) << "element " << i;
}

// Object names alone prove little, so the test also follows each framebuffer to its attachments
// and reads their storage sizes back from GL.
TEST(Graphics, StartUpBuildsBothProgramsAndThreeCompleteTargets) {
  ASSERT_NE(started_scene_window(), nullptr) << "needs a display";
  EXPECT_NE(gpu.scene_program, 0u);
  EXPECT_NE(gpu.composite_program, 0u);
  for (int i = 0; i < 3; ++i) {
    const RenderTarget& target = gpu.render_targets[i];
    // The status and attachment queries below act on whichever framebuffer is bound, so each
    // target has to be bound first.
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << "target " << i;
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &name);
    EXPECT_EQ(GLuint(name), target.colour_texture) << "target " << i;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &name);
    EXPECT_EQ(GLuint(name), target.depth_renderbuffer) << "target " << i;

    glBindTexture(GL_TEXTURE_2D, target.colour_texture);
    GLint width = 0, height = 0, filter_min = 0, filter_mag = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter_min);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter_mag);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
    // The minifying filter matters beyond looks: GL's default one expects mipmaps, and a texture
    // with only level 0 would then count as incomplete and not sample properly.
    EXPECT_EQ(filter_min, GL_NEAREST);
    EXPECT_EQ(filter_mag, GL_NEAREST);

    // Depth storage must match the colour texture's size, because rendering is limited to the area
    // that all attachments share.
    glBindRenderbuffer(GL_RENDERBUFFER, target.depth_renderbuffer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &height);
    EXPECT_EQ(width, 1280);
    EXPECT_EQ(height, 720);
  }
  // Returns to the window's framebuffer, so that later reads and draws do not land in the last
  // target.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  EXPECT_NE(gpu.render_targets[0].framebuffer, gpu.render_targets[1].framebuffer);
  EXPECT_NE(gpu.render_targets[1].colour_texture, gpu.render_targets[2].colour_texture);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST(Graphics, QuadHoldsTheFourCornersCounterClockwise) {
  ASSERT_NE(started_scene_window(), nullptr) << "needs a display";
  glBindBuffer(GL_ARRAY_BUFFER, gpu.fullscreen_quad.buffer);
  GLint size = 0;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  // Four corners of two 4-byte floats make 32 bytes. This is an assertion because the read below
  // asks for that many, and from a smaller buffer GL would copy nothing and leave corners unset.
  ASSERT_EQ(size, 32);
  float corners[8];
  glGetBufferSubData(GL_ARRAY_BUFFER, 0, sizeof corners, corners);
  // Bottom left, bottom right, top right, top left in clip coordinates, which span the whole
  // viewport from -1 to 1. Swapping two corners would reverse the winding or cross the edges.
  const float expected[8] = {-1, -1, 1, -1, 1, 1, -1, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(corners[i], expected[i]) << i;
  // Whether an attribute is enabled and how many components it has belong to the vertex array
  // object, so it must be bound before the queries.
  glBindVertexArray(gpu.fullscreen_quad.vertex_array);
  GLint enabled = 0, components = 0;
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
  glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_SIZE, &components);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(components, 2);
  glBindVertexArray(0);
}

// A second-sequence frame sets the cameras and the layer but leaves t and selector alone. Uniform
// values live in the program, so the first sequence's last frame decides them: after 33.5 the
// frame at 120 still has t 0.5 and selector 1.
TEST(Graphics, SecondSequenceKeepsTheFirstSequencesFadeAndMode) {
  GLFWwindow* window = started_scene_window();
  ASSERT_NE(window, nullptr) << "needs a display";
  struct Case {
    double last_first_frame;  // the first sequence's last frame before the second sequence's frame
    float t;
    int selector;
  };
  // The show always passes 96.743; the others show that the values are inherited, not set.
  const Case cases[] = {{96.743, 1.0f, 0}, {49.3, 1.0f, 3}, {33.5, 0.5f, 1}};
  for (const Case& c : cases) {
    draw_frame(c.last_first_frame);
    draw_frame(120.0);
    const GLint t_location = glGetUniformLocation(gpu.composite_program, "t");
    const GLint selector_location = glGetUniformLocation(gpu.composite_program, "selector");
    // A location of -1 means the program has no such active uniform, and reading it would only
    // raise a GL error and leave the start value in place.
    ASSERT_GE(t_location, 0);
    ASSERT_GE(selector_location, 0);
    // The start value of -1 matches none of the expected results, so a read that fails cannot pass
    // for a right one.
    float t = -1;
    GLint selector = -1, cam1 = -1, cam2 = -1, layer = -1;
    glGetUniformfv(gpu.composite_program, t_location, &t);
    glGetUniformiv(gpu.composite_program, selector_location, &selector);
    glGetUniformiv(gpu.composite_program, glGetUniformLocation(gpu.composite_program, "cam1"), &cam1);
    glGetUniformiv(gpu.composite_program, glGetUniformLocation(gpu.composite_program, "cam2"), &cam2);
    glGetUniformiv(gpu.composite_program, glGetUniformLocation(gpu.composite_program, "layer"), &layer);
    EXPECT_EQ(t, c.t) << "after " << c.last_first_frame;
    EXPECT_EQ(selector, c.selector) << "after " << c.last_first_frame;
    EXPECT_EQ(cam1, 0);
    EXPECT_EQ(cam2, 0);
    EXPECT_EQ(layer, 1);
  }
  // This is 144.001 s, or 47.257 on the second sequence's own clock, where the layer has changed
  // from 1 to 2.
  draw_frame(96.744 + 47.257);
  GLint layer = -1;
  glGetUniformiv(gpu.composite_program, glGetUniformLocation(gpu.composite_program, "layer"), &layer);
  EXPECT_EQ(layer, 2);
}

TEST(Graphics, StartingAnywhereGivesTheSecondSequenceWhatTheFirstSequencesLastFrameLeaves) {
  GLFWwindow* window = started_scene_window();
  ASSERT_NE(window, nullptr) << "needs a display";
  // Reads the framebuffer that draw_frame leaves bound for reading, so it must be called straight
  // after the draw it is meant to capture.
  const auto picture = [] {
    std::vector<unsigned char> pixels(static_cast<size_t>(render_width) * render_height * 4);
    glReadPixels(0, 0, render_width, render_height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  };
  // Asks the program itself rather than any variable of the application, so the pair is what the
  // next composite draw would use if nothing set it again.
  const auto kept_fade = [] {
    float t = -1;
    GLint selector = -1;
    glGetUniformfv(gpu.composite_program, glGetUniformLocation(gpu.composite_program, "t"), &t);
    glGetUniformiv(gpu.composite_program, glGetUniformLocation(gpu.composite_program, "selector"), &selector);
    return std::make_pair(t, selector);
  };
  // The show's way: the first sequence's last frame, then the second sequence.
  draw_frame(96.743);
  const auto last_fade = kept_fade();
  EXPECT_EQ(last_fade, std::make_pair(1.0f, 0));
  draw_frame(120.0);
  const std::vector<unsigned char> after_the_first_sequence = picture();
  // Frames that leave another fade and mode behind, then a start at a later time instead of that last
  // frame: the program keeps what they left unless the start is in the second sequence.
  const struct {
    double start;
    // True from 96.744 up to, but not including, 155.244, the same half-open range that selects
    // the second sequence.
    bool carries_over;
  } starts[] = {{0.0, false}, {96.743, false}, {96.744, true}, {120.0, true}, {155.243, true}, {155.244, false}};
  for (double before : {49.3, 33.5}) {
    for (const auto& start : starts) {
      // Drawn again for each start, because a start that carries over replaces the pair and would
      // spoil the next row.
      draw_frame(before);
      const auto left = kept_fade();
      // If the earlier frame left the same pair as 96.743 does, changed and unchanged would look
      // alike and the check below could not fail.
      ASSERT_NE(left, last_fade) << "the frame at " << before << " leaves the same fade, so this shows nothing";
      start_drawing_at(start.start);
      EXPECT_EQ(kept_fade(), start.carries_over ? last_fade : left)
          << "start at " << start.start << " after " << before;
    }
    // The same claim on whole pictures: jumping to 120 after an unrelated frame must give the
    // bytes that playing through 96.743 gave.
    draw_frame(before);
    start_drawing_at(120.0);
    draw_frame(120.0);
    // A plain truth check keeps a failure from printing two buffers of several million bytes.
    EXPECT_TRUE(picture() == after_the_first_sequence) << "after " << before;
  }
}

TEST(Graphics, MissingEntryPointIsNamed) {
  ASSERT_NE(started_scene_window(), nullptr) << "needs a display";
  EXPECT_EQ(missing_gl_entry_point(), nullptr);
  // GLEW keeps each entry point in a global function pointer and the gl name is a macro for it, so
  // clearing the pointer imitates a driver that lacks the function.
  const PFNGLFRAMEBUFFERTEXTUREPROC saved_framebuffer_texture = __glewFramebufferTexture;
  __glewFramebufferTexture = nullptr;
  const char* missing = missing_gl_entry_point();
  // Restored before the assertions, since a failing ASSERT leaves the test at once and later GL
  // calls in this process would go through a null pointer.
  __glewFramebufferTexture = saved_framebuffer_texture;
  ASSERT_NE(missing, nullptr);
  EXPECT_STREQ(missing, "glFramebufferTexture");

  // A second function shows that the name returned follows the pointer that is null and is not one
  // fixed answer.
  const PFNGLGENVERTEXARRAYSPROC saved_gen_vertex_arrays = __glewGenVertexArrays;
  __glewGenVertexArrays = nullptr;
  missing = missing_gl_entry_point();
  __glewGenVertexArrays = saved_gen_vertex_arrays;
  ASSERT_NE(missing, nullptr);
  EXPECT_STREQ(missing, "glGenVertexArrays");
}

// Sizes and offsets round down. For 1000x1000 the height is 1000 * 9 / 16 = 562.5, so 562, and y
// is (1000 - 562) / 2 = 219. For 1366x768 the width is 1365, and the one spare column gives x = 0.
// A 1x1 window gets height 0, and 0x0 must give zeros without dividing by zero.
TEST(Graphics, LetterboxIsTheLargestCentredSixteenByNine) {
  const struct {
    int width, height;
    Viewport expected;
  } cases[] = {
      {1280, 720, {0, 0, 1280, 720}},
      {1920, 1080, {0, 0, 1920, 1080}},
      {1920, 1200, {0, 60, 1920, 1080}},
      {1000, 1000, {0, 219, 1000, 562}},
      {2560, 1080, {320, 0, 1920, 1080}},
      {1366, 768, {0, 0, 1365, 768}},
      {1280, 1024, {0, 152, 1280, 720}},
      {720, 1280, {0, 437, 720, 405}},
      {1, 1, {0, 0, 1, 0}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const Viewport v = letterbox_viewport(c.width, c.height);
    EXPECT_EQ(v.x, c.expected.x) << c.width << "x" << c.height;
    EXPECT_EQ(v.y, c.expected.y) << c.width << "x" << c.height;
    EXPECT_EQ(v.width, c.expected.width) << c.width << "x" << c.height;
    EXPECT_EQ(v.height, c.expected.height) << c.width << "x" << c.height;
  }
}

TEST(Graphics, WindowPassFollowsTheFramebufferSize) {
  GLFWwindow* window = started_scene_window();
  ASSERT_NE(window, nullptr) << "needs a display";
  watch_window_framebuffer(window);
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  // The fixed numbers below hold only for a framebuffer of this size, so a window that came up
  // otherwise ends the test here.
  ASSERT_EQ(width, 1280);
  ASSERT_EQ(height, 720);
  Viewport v = window_viewport();
  EXPECT_EQ(v.x, 0);
  EXPECT_EQ(v.y, 0);
  EXPECT_EQ(v.width, 1280);
  EXPECT_EQ(v.height, 720);
  // The window's pass draws into that viewport.
  draw_frame(25.0);
  GLint viewport[4];
  // The viewport is context state and keeps the value of the last pass drawn, so reading it after
  // draw_frame shows what the window's pass used.
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 0);
  EXPECT_EQ(viewport[1], 0);
  EXPECT_EQ(viewport[2], 1280);
  EXPECT_EQ(viewport[3], 720);
}

TEST(Graphics, RenderTargetsFollowThePicturesSizeInTheSameObjects) {
  GLFWwindow* window = started_scene_window();
  ASSERT_NE(window, nullptr) << "needs a display";
  RenderTarget before[3];
  // Copies of the object names, taken before any resize, to tell new storage in the same objects
  // from newly created objects.
  for (int i = 0; i < 3; ++i) before[i] = gpu.render_targets[i];
  // Binds a texture and a renderbuffer in order to measure them, which overwrites the binding of
  // the active texture unit. It must therefore run after the overlay bindings have been checked.
  const auto target_size = [](int i, GLint* width, GLint* height, GLint* depth_width, GLint* depth_height) {
    glBindTexture(GL_TEXTURE_2D, gpu.render_targets[i].colour_texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, height);
    glBindRenderbuffer(GL_RENDERBUFFER, gpu.render_targets[i].depth_renderbuffer);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, depth_width);
    glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, depth_height);
  };
  // The framebuffer sizes a window passes through (full screen on other monitors, a resize, minimised),
  // each drawn with both sequences; the targets take the letterboxed picture's size.
  const struct {
    int framebuffer_width, framebuffer_height;
    int width, height;
  } cases[] = {
      {1920, 1080, 1920, 1080}, {1920, 1200, 1920, 1080}, {3840, 2160, 3840, 2160},
      {1000, 1000, 1000, 562},  {0, 0, 1000, 562},  // minimised: nothing to draw, the targets keep their size
      {1280, 720, 1280, 720},
  };
  // Row order matters: the 0x0 row expects 1000x562 only because the row before it left the
  // targets at that size.
  for (const auto& c : cases) {
    // Gives the renderer a size directly, while the real window keeps its own, so large pictures
    // can be tried without a monitor that fits them.
    set_window_framebuffer_size(c.framebuffer_width, c.framebuffer_height);
    for (double time : {25.0, 120.0}) {
      // Needed for 120 as a direct jump into the second sequence; for 25 it leaves the fade and
      // mode uniforms as they are.
      start_drawing_at(time);
      draw_frame(time);
      const std::string what = std::to_string(c.framebuffer_width) + "x" + std::to_string(c.framebuffer_height) +
                               " at " + std::to_string(time);
      // The overlays for the size, the 3840x2160 ones above 720 lines (read before anything below
      // binds a texture).
      const bool large = c.height > 720;
      // The binding query answers for the active unit only, so the unit is switched first, and it
      // stays switched afterwards.
      const auto bound = [](int unit) {
        GLint name = 0;
        glActiveTexture(GL_TEXTURE0 + unit);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
        return static_cast<GLuint>(name);
      };
      // The two sequences put their overlays on different units: logo, texts and zero on 3 to 5 in
      // the first, zero and credits on 1 and 2 in the second. Heights 1080 and 2160 expect the
      // large set, 562 and 720 the small one.
      if (time == 25.0) {
        EXPECT_EQ(bound(3), large ? gpu.tex_logo_2160 : gpu.tex_logo) << what;
        EXPECT_EQ(bound(4), large ? gpu.tex_texts_2160 : gpu.tex_texts) << what;
        EXPECT_EQ(bound(5), large ? gpu.tex_zero_2160 : gpu.tex_zero) << what;
      } else {
        EXPECT_EQ(bound(1), large ? gpu.tex_zero_2160 : gpu.tex_zero) << what;
        EXPECT_EQ(bound(2), large ? gpu.tex_credits_2160 : gpu.tex_credits) << what;
      }
      EXPECT_EQ(gpu.target_width, c.width) << what;
      EXPECT_EQ(gpu.target_height, c.height) << what;
      for (int i = 0; i < 3; ++i) {
        // Equal names mean the targets were given new storage in place, so whatever holds on to a
        // texture or framebuffer name stays valid across a resize.
        EXPECT_EQ(gpu.render_targets[i].framebuffer, before[i].framebuffer) << what;
        EXPECT_EQ(gpu.render_targets[i].colour_texture, before[i].colour_texture) << what;
        EXPECT_EQ(gpu.render_targets[i].depth_renderbuffer, before[i].depth_renderbuffer) << what;
        GLint width = 0, height = 0, depth_width = 0, depth_height = 0;
        target_size(i, &width, &height, &depth_width, &depth_height);
        EXPECT_EQ(width, c.width) << what << ", target " << i;
        EXPECT_EQ(height, c.height) << what << ", target " << i;
        EXPECT_EQ(depth_width, c.width) << what << ", target " << i;
        EXPECT_EQ(depth_height, c.height) << what << ", target " << i;
        glBindFramebuffer(GL_FRAMEBUFFER, gpu.render_targets[i].framebuffer);
        // Checked again after each resize, because new storage for an attachment can make a
        // framebuffer incomplete even though its name is unchanged.
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE)) << what;
      }
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      // With a zero-sized framebuffer there is no picture whose viewport could be compared.
      if (c.framebuffer_width > 0) {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], c.width) << what << ": the composite's viewport";
        EXPECT_EQ(viewport[3], c.height) << what << ": the composite's viewport";
      }
      // GL holds an error until it is read, so this one call also catches errors from the resize,
      // the draw and the queries above.
      EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << what;
    }
  }
  int width = 0, height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  // Puts back the window's real size, which the table replaced, so that later draws in the same
  // process match the window again.
  set_window_framebuffer_size(width, height);
}
