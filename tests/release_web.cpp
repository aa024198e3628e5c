// The web edition's zip in dist/: unpacked into a scratch folder, served by a plain static server on
// 127.0.0.1, and opened in headless Chromium (through chromedriver) at index.html?still=T, which
// draws the still of music time T and then sets the page title to "still T ready".
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "assets/png_image.h"
#include "child_process.h"
#include "release_support.h"

namespace {

const std::string version = MARROWICK_VERSION;
const std::string zip = dist_path("marrowick-web-" + version + ".zip");
const std::string zip_top = "marrowick-web-" + version;

// A port that was free a moment ago, for chromedriver, which cannot pick one itself.
int free_port() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  close(s);
  return port;
}

// One WebDriver request through curl; the JSON answer.
std::string webdriver(const std::string& method, const std::string& url, const std::string& body = "") {
  std::vector<std::string> command = {"curl", "-s", "-X", method, url};
  if (!body.empty()) command.insert(command.end(), {"-H", "Content-Type: application/json", "-d", body});
  return run_command(command, 120).out;
}

// The string value of a JSON key, for the flat answers used here (no escapes inside).
std::string json_string(const std::string& json, const std::string& key) {
  const std::string start = "\"" + key + "\":\"";
  const size_t at = json.find(start);
  if (at == std::string::npos) return "";
  const size_t from = at + start.size();
  return json.substr(from, json.find('"', from) - from);
}

std::string base64_decoded(const std::string& text) {
  std::string bytes;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    int value;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    else if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    else if (c == '+')
      value = 62;
    else if (c == '/')
      value = 63;
    else
      continue;
    bits = (bits << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes.push_back(static_cast<char>((bits >> count) & 0xff));
    }
  }
  return bytes;
}

}  // namespace

TEST(WebZip, UnpacksIntoOneFolderWithTheSite) {
  if (!file_exists(zip))
    GTEST_SKIP() << "no " << zip << ": scripts/release.sh makes it when the tree has the web edition";
  const ChildResult listing = run_command({"unzip", "-Z1", zip});
  ASSERT_EQ(listing.status, 0) << listing.err;
  bool has_index = false;
  for (const std::string& name : split_lines(listing.out)) {
    EXPECT_EQ(name.compare(0, zip_top.size() + 1, zip_top + "/"), 0) << name << " is outside " << zip_top << "/";
    has_index = has_index || name == zip_top + "/index.html";
  }
  EXPECT_TRUE(has_index) << listing.out;
}

TEST(WebZip, ServedByAStaticServerShowsAStillInTheBrowser) {
  if (!file_exists(zip))
    GTEST_SKIP() << "no " << zip << ": scripts/release.sh makes it when the tree has the web edition";
  const ScratchDir scratch;
  ASSERT_EQ(run_command({"unzip", "-q", zip, "-d", scratch.path}).status, 0);

  const RunningCommand server(
      {"python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", scratch.path + "/" + zip_top},
      scratch.path);
  ASSERT_TRUE(server.wait_for_output("port ", 20)) << server.output();
  const std::string served = server.output();
  const std::string site_port =
      served.substr(served.find("port ") + 5, served.find(' ', served.find("port ") + 5) - served.find("port ") - 5);

  const std::string driver_url = "http://127.0.0.1:" + std::to_string(free_port());
  const RunningCommand driver({"chromedriver", "--port=" + driver_url.substr(driver_url.rfind(':') + 1)}, scratch.path);
  ASSERT_TRUE(driver.wait_for_output("started successfully", 20)) << driver.output();

  // SwiftShader gives headless Chromium its WebGL; the profile lives in the scratch folder.
  const std::string session =
      webdriver("POST", driver_url + "/session",
                R"({"capabilities":{"alwaysMatch":{"browserName":"chrome","goog:chromeOptions":{"args":[)"
                R"("--headless=new","--no-sandbox","--window-size=1280,900","--enable-unsafe-swiftshader",)"
                R"("--user-data-dir=)" +
                    scratch.path + R"(/profile"]}}}})");
  const std::string id = json_string(session, "sessionId");
  ASSERT_FALSE(id.empty()) << session;
  const std::string url = driver_url + "/session/" + id;

  const std::string still = "49.3";
  webdriver("POST", url + "/url", R"({"url":"http://127.0.0.1:)" + site_port + "/index.html?still=" + still + R"("})");
  std::string title;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (title != "still " + still + " ready" && std::chrono::steady_clock::now() < give_up) {
    title = json_string(webdriver("GET", url + "/title"), "value");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  const std::string shot = base64_decoded(json_string(webdriver("GET", url + "/screenshot"), "value"));
  webdriver("DELETE", url);
  ASSERT_EQ(title, "still " + still + " ready");

  // The page shows a picture, not one flat colour: many distinct grey levels in the screenshot.
  PngImage image;
  std::string error;
  ASSERT_TRUE(decode_png(reinterpret_cast<const unsigned char*>(shot.data()), shot.size(), &image, &error)) << error;
  bool seen[256] = {};
  int levels = 0;
  const size_t samples = size_t{image.width} * image.height * static_cast<size_t>(image.channels);
  for (size_t i = 0; i < samples; i += static_cast<size_t>(image.channels)) {
    const unsigned char grey = image.pixels[i];
    if (!seen[grey]) ++levels;
    seen[grey] = true;
  }
  if (levels <= 32) {
    const std::string kept = "/tmp/marrowick-web-still-" + std::to_string(getpid()) + ".png";
    if (std::FILE* f = std::fopen(kept.c_str(), "wb")) {
      std::fwrite(shot.data(), 1, shot.size(), f);
      std::fclose(f);
    }
    ADD_FAILURE() << "the browser shows an almost flat picture (" << levels << " levels of red), kept in " << kept;
  }
}
