// Faces per second of the show's OBJ reader (file to built mesh, no GL) and of tinyobjloader on the
// same file: a grid of about a million triangles with positions, texture coordinates and normals,
// generated into the build directory on first run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include "assets/file_bytes.h"
#include "assets/obj_mesh.h"

namespace {

constexpr int grid = 708;  // 708 x 708 vertices, 2 x 707 x 707 = 999,698 triangles
constexpr long face_total = 2L * (grid - 1) * (grid - 1);

void generate_file(const char* path) {
  if (FILE* existing = std::fopen(path, "rb")) {
    std::fclose(existing);
    return;
  }
  FILE* file = std::fopen(path, "wb");
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", path);
    std::exit(1);
  }
  std::fprintf(file, "# generated grid of %ld triangles\no grid\n", face_total);
  unsigned seed = 12345;
  auto noise = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<double>((seed >> 8) & 0xffff) / 65535.0;
  };
  for (int j = 0; j < grid; ++j) {
    for (int i = 0; i < grid; ++i) {
      std::fprintf(file, "v %.6f %.6f %.6f\n", i * 0.25 - 88.0, noise() * 3.0 - 1.5, j * -0.25 + 10.0);
    }
  }
  for (int j = 0; j < grid; ++j) {
    for (int i = 0; i < grid; ++i) std::fprintf(file, "vt %.6f %.6f\n", i / (grid - 1.0), j / (grid - 1.0));
  }
  for (int k = 0; k < grid * grid; ++k) {
    const double x = noise() - 0.5, z = noise() - 0.5;
    std::fprintf(file, "vn %.6f %.6f %.6f\n", x * 0.2, 0.98, z * 0.2);
  }
  std::fprintf(file, "s off\n");
  for (int j = 0; j < grid - 1; ++j) {
    for (int i = 0; i < grid - 1; ++i) {
      const int a = j * grid + i + 1, b = a + 1, c = a + grid, d = c + 1;
      std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, b, b, b);
      std::fprintf(file, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", b, b, b, c, c, c, d, d, d);
    }
  }
  std::fclose(file);
}

void BM_MarrowickObjReader(benchmark::State& state) {
  generate_file(BENCH_OBJ_FILE);
  for (auto _ : state) {
    std::string text, error;
    ObjData data;
    Mesh* mesh = nullptr;
    if (read_file_bytes(BENCH_OBJ_FILE, &text, &error) && parse_obj_text(text, BENCH_OBJ_FILE, &data, &error)) {
      mesh = build_mesh(data, BENCH_OBJ_FILE, &error);
    }
    if (!mesh || mesh->index_count != 3 * face_total) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(mesh->positions);
    free_mesh(mesh);
  }
  state.SetItemsProcessed(state.iterations() * face_total);
}

void BM_TinyObjLoader(benchmark::State& state) {
  generate_file(BENCH_OBJ_FILE);
  for (auto _ : state) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    const bool ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, BENCH_OBJ_FILE);
    size_t faces = 0;
    for (const tinyobj::shape_t& shape : shapes) faces += shape.mesh.num_face_vertices.size();
    if (!ok || faces != static_cast<size_t>(face_total)) {
      state.SkipWithError(("tinyobjloader: " + err).c_str());
      break;
    }
    benchmark::DoNotOptimize(attrib.vertices.data());
  }
  state.SetItemsProcessed(state.iterations() * face_total);
}

}  // namespace

BENCHMARK(BM_MarrowickObjReader)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_TinyObjLoader)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK_MAIN();
