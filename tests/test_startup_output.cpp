// What graphics start-up prints, each case in a child process of its own (this program never makes a
// GL context itself, so the loader's entry points start out empty in every child).
#include <string>

#include "app/start_up.h"
#include "gpu/graphics.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "child_process.h"
#include "scene_fixture.h"

TEST(StartUpOutput, GoodAssetsPrintNothing) {
  const std::string root = scene_fixture_root();
  ASSERT_FALSE(root.empty());
  const ChildResult result = run_in_child([&] {
    if (!glfwInit()) _exit(3);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "start-up", nullptr, nullptr);
    if (!window) _exit(3);
    glfwMakeContextCurrent(window);
    if (chdir(root.c_str()) != 0) _exit(4);
    start_graphics_or_exit();
  });
  ASSERT_TRUE(result.exited) << "signal " << result.signal << "\n" << result.err;
  ASSERT_NE(result.status, 3) << "needs a display";
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

TEST(StartUpOutput, WithoutAContextTheLoaderSaysSorryAndTheMissingEntryPointEndsTheRun) {
  const ChildResult result = run_in_child([] { start_graphics_or_exit(); });
  ASSERT_TRUE(result.exited) << "ended by signal " << result.signal << " instead of an orderly exit";
  EXPECT_EQ(result.status, 1);
  ASSERT_EQ(result.out.rfind("Sorry: ", 0), 0u) << result.out;
  EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << "one line: " << result.out;
  EXPECT_NE(result.err.find("glActiveTexture"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
}
