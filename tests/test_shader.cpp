// Shader programs: what compile, load and link print on standard output (read back here) and return,
// and what build_program says, for good and failing sources and files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include <gtest/gtest.h>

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

TEST(Shader, BuildProgramNamesTheFileAndWhatIsWrongWithIt) {
  ASSERT_NE(hidden_gl_window(), nullptr) << "needs a display";
  const std::string lf_vertex = temp_file(good_vertex), lf_fragment = temp_file(good_fragment);
  std::string cr_lf_fragment_text;
  for (const char* c = good_fragment; *c; ++c)
    cr_lf_fragment_text += *c == '\n' ? std::string("\r\n") : std::string(1, *c);
  const std::string cr_lf_fragment = temp_file(cr_lf_fragment_text);
  const std::string empty = temp_file("");
  const std::string broken = temp_file("#version 330 core\nout vec4 result;\nvoid main() { oops }\n");
  const std::string missing = "tests/fixtures/no-such-file.fs";
  const std::string folder = "tests/fixtures";
  struct Case {
    const char* name;
    std::string vertex, fragment;
    std::string error;  // empty: it builds; else the error's start
  };
  const Case cases[] = {
      {"LF line ends", lf_vertex, lf_fragment, ""},
      {"CR LF line ends", lf_vertex, cr_lf_fragment, ""},
      {"a vertex shader that is not there", missing, lf_fragment, missing + ": cannot open: No such file or directory"},
      {"a folder for a fragment shader", lf_vertex, folder, folder + ": cannot read: Is a directory"},
      {"an empty fragment shader", lf_vertex, empty, empty + ": is empty"},
      {"a fragment shader that does not compile", lf_vertex, broken, broken + ": does not compile\n"},
  };
  for (const Case& c : cases) {
    std::string error;
    GLuint program = 0;
    const std::string out = stdout_of([&] { program = build_program(c.vertex.c_str(), c.fragment.c_str(), &error); });
    EXPECT_EQ(out, "") << c.name << ": the reload prints nothing";
    if (c.error.empty()) {
      EXPECT_NE(program, 0u) << c.name << ": " << error;
      EXPECT_EQ(error, "") << c.name;
      glDeleteProgram(program);
    } else {
      EXPECT_EQ(program, 0u) << c.name;
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
    }
  }
  for (const std::string& path : {lf_vertex, lf_fragment, cr_lf_fragment, empty, broken}) std::remove(path.c_str());
}
