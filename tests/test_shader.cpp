// Text files and shader programs: what read_text_file hands back, and what compile, load and link
// print on standard output (read back here) and return, for good and failing sources.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "assets/text_file.h"
#include "gpu/shader_program.h"
#include "gl_context.h"
#include "temp_dir.h"

namespace {

// Standard output of fn.
template <typename Fn>
std::string stdout_of(Fn fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

// A new file holding content, in the suite's scratch folder (gone when the suite ends).
std::string temp_file(const std::string& content) {
  static const TempDir scratch;
  static int made = 0;
  if (scratch.path.empty()) return "";
  const std::string name = scratch.file("shader-" + std::to_string(++made));
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return "";
  const bool written = std::fwrite(content.data(), 1, content.size(), f) == content.size();
  return std::fclose(f) == 0 && written ? name : "";
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const char* const good_vertex =
    "#version 330 core\n"
    "layout(location = 0) in vec3 position;\n"
    "out vec3 colour;\n"
    "void main() { colour = position; gl_Position = vec4(position, 1.0); }\n";
const char* const good_fragment =
    "#version 330 core\n"
    "in vec3 colour;\n"
    "out vec4 result;\n"
    "void main() { result = vec4(colour, 1.0); }\n";

}  // namespace

// What this C library's text mode makes of CR LF: it keeps it (Linux) or delivers LF (Windows).
bool text_mode_keeps_cr_lf() {
  const std::string path = temp_file("\r\n");
  std::FILE* f = std::fopen(path.c_str(), "rt");
  const int first = f ? std::fgetc(f) : EOF;
  if (f) std::fclose(f);
  std::remove(path.c_str());
  return first == '\r';
}

TEST(TextFile, WholeFileWithZeroAfterIt) {
  struct Case {
    const char* name;
    std::string content;
    std::string delivered;  // what a text-mode read delivers
  };
  const std::string cr_lf = "line one\r\nline two\r\n";
  const Case cases[] = {
      {"LF", "line one\nline two\n", "line one\nline two\n"},
      {"CR LF", cr_lf, text_mode_keeps_cr_lf() ? cr_lf : "line one\nline two\n"},
      {"no newline at the end", "x", "x"},
      {"zero byte inside", std::string("ab\0cd", 5), std::string("ab\0cd", 5)},
  };
  for (const Case& c : cases) {
    const std::string path = temp_file(c.content);
    char* text = read_text_file(path.c_str());
    std::remove(path.c_str());
    ASSERT_NE(text, nullptr) << c.name;
    EXPECT_EQ(std::memcmp(text, c.delivered.data(), c.delivered.size()), 0) << c.name;
    EXPECT_EQ(text[c.delivered.size()], '\0') << c.name;
    std::free(text);
  }
  const std::string empty = temp_file("");
  EXPECT_EQ(read_text_file(empty.c_str()), nullptr);
  std::remove(empty.c_str());
  EXPECT_EQ(read_text_file("tests/fixtures/no-such-file.vs"), nullptr);
}

TEST(Shader, GoodSourcesCompileAndLinkSilently) {
  ASSERT_NE(hidden_gl_window(), nullptr) << "needs a display";
  const std::string vs = temp_file(good_vertex), fs = temp_file(good_fragment);
  GLuint pair[2] = {0, 0};
  GLuint program = 0;
  const std::string out = stdout_of([&] {
    pair[0] = load_shader(GL_VERTEX_SHADER, vs.c_str());
    pair[1] = load_shader(GL_FRAGMENT_SHADER, fs.c_str());
    program = link_program(pair);
  });
  std::remove(vs.c_str());
  std::remove(fs.c_str());
  EXPECT_EQ(out, "");
  EXPECT_NE(pair[0], 0u);
  EXPECT_NE(pair[1], 0u);
  EXPECT_NE(program, 0u);
  GLint type = 0;
  glGetShaderiv(pair[0], GL_SHADER_TYPE, &type);
  EXPECT_EQ(type, GL_VERTEX_SHADER);
  glGetShaderiv(pair[1], GL_SHADER_TYPE, &type);
  EXPECT_EQ(type, GL_FRAGMENT_SHADER);
  // The shaders stay attached and alive.
  GLint attached = 0;
  glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
  EXPECT_EQ(attached, 2);
}

TEST(Shader, CompileWithWarningsPrintsNothing) {
  ASSERT_NE(hidden_gl_window(), nullptr) << "needs a display";
  // The comment makes the text new to the driver's shader cache, which would otherwise skip the
  // compile and with it the warning.
  const std::string source = "#version 330 core\n// " + std::to_string(std::random_device{}()) + " " +
                             std::to_string(time(nullptr)) +
                             "\nout vec4 result;\nvoid main() { float unset; result = vec4(unset); }\n";
  GLuint shader = 0;
  const std::string out = stdout_of([&] { shader = compile_shader(GL_FRAGMENT_SHADER, source.c_str()); });
  ASSERT_NE(shader, 0u);
  EXPECT_EQ(out, "");
  GLint log_length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &log_length);
  EXPECT_GT(log_length, 1) << "the driver left no warning, so this case shows nothing";
}

TEST(Shader, CompileFailurePrintsLogThenNoShaderForDinner) {
  ASSERT_NE(hidden_gl_window(), nullptr) << "needs a display";
  const std::string vs = temp_file("#version 330 core\nvoid main() { gl_Position = undeclared_thing; }\n");
  GLuint shader = 1;
  const std::string out = stdout_of([&] { shader = load_shader(GL_VERTEX_SHADER, vs.c_str()); });
  std::remove(vs.c_str());
  EXPECT_EQ(shader, 0u);
  EXPECT_NE(out.find("undeclared_thing"), std::string::npos) << out;
  EXPECT_TRUE(ends_with(out, "\nNo shader for dinner\n")) << out;
  EXPECT_EQ(out.find("No shader for dinner"), out.rfind("No shader for dinner")) << out;
  // compile_shader alone prints the log and one newline.
  const std::string alone =
      stdout_of([&] { compile_shader(GL_FRAGMENT_SHADER, "#version 330 core\nvoid main() { oops }\n"); });
  EXPECT_FALSE(alone.empty());
  EXPECT_EQ(alone.back(), '\n');
  EXPECT_EQ(alone.find("No shader for dinner"), std::string::npos);
}

TEST(Shader, MissingOrEmptyFileMakesNoShader) {
  ASSERT_NE(hidden_gl_window(), nullptr) << "needs a display";
  const std::string empty = temp_file("");
  const char* const paths[] = {"tests/fixtures/no-such-file.vs", empty.c_str()};
  for (const char* path : paths) {
    const GLuint before = glCreateShader(GL_VERTEX_SHADER);
    GLuint shader = 1;
    const std::string out = stdout_of([&] { shader = load_shader(GL_VERTEX_SHADER, path); });
    const GLuint after = glCreateShader(GL_VERTEX_SHADER);
    EXPECT_EQ(shader, 0u) << path;
    EXPECT_EQ(out, "No shader for dinner\n") << path;
    // No shader object was made in between.
    EXPECT_EQ(after, before + 1) << path;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << path;
  }
  std::remove(empty.c_str());
}

TEST(Shader, LinkAndValidationFailuresPrintTheProgramLog) {
  ASSERT_NE(hidden_gl_window(), nullptr) << "needs a display";
  struct Case {
    const char* name;
    const char* vertex;
    const char* fragment;
  };
  const Case cases[] = {
      {"a function declared but never defined", good_vertex,
       "#version 330 core\nout vec4 result;\nvec4 shade();\nvoid main() { result = shade(); }\n"},
      // Both samplers start on unit 0 with different types: links, but does not validate.
      {"two sampler types on one unit", good_vertex,
       "#version 330 core\nuniform sampler2D flat_map;\nuniform samplerCube cube_map;\nout vec4 result;\n"
       "void main() { result = texture(flat_map, vec2(0.5)) + texture(cube_map, vec3(1.0)); }\n"},
  };
  for (const Case& c : cases) {
    GLuint pair[2] = {compile_shader(GL_VERTEX_SHADER, c.vertex), compile_shader(GL_FRAGMENT_SHADER, c.fragment)};
    ASSERT_NE(pair[0], 0u) << c.name;
    ASSERT_NE(pair[1], 0u) << c.name;
    GLuint program = 1;
    const std::string out = stdout_of([&] { program = link_program(pair); });
    EXPECT_EQ(program, 0u) << c.name;
    ASSERT_GT(out.size(), 1u) << c.name;
    EXPECT_EQ(out.back(), '\n') << c.name;
    EXPECT_EQ(out.find("No shader for dinner"), std::string::npos) << c.name;
  }
}
