// meshgen: writes the show's OBJ meshes.
//   meshgen [--keep-hidden | --hidden-list FILE] [FOLDER]   (data/ by default)
// The crossroad leaves out the triangles that no camera record shows, which tools/meshgen/crossroad_hidden.txt
// lists (read from this source tree, or FILE). --keep-hidden writes the whole crossroad instead: the mesh
// that tools/hidden looks at to list them (scripts/make-content.sh --hidden).
#include <cstdio>
#include <cstring>
#include <string>

#include "hidden_list.h"
#include "show_meshes.h"

int main(int argc, char** argv) {
  const bool keep_hidden = argc > 1 && std::strcmp(argv[1], "--keep-hidden") == 0;
  const bool other_list = argc > 2 && std::strcmp(argv[1], "--hidden-list") == 0;
  const int folder_at = 1 + keep_hidden + 2 * other_list;
  const std::string folder = argc > folder_at ? argv[folder_at] : "data";
  MeshBuilder crossroad = build_crossroad();
  if (!keep_hidden) {
    const std::string list_path = other_list ? argv[2] : MESHGEN_HIDDEN_LIST;
    HiddenList list;
    std::string error;
    if (!read_hidden_list(list_path, &list, &error)) {
      std::fprintf(stderr, "meshgen: %s\n", error.c_str());
      return 1;
    }
    if (!hide_crossroad_triangles(crossroad, list)) {
      std::fprintf(stderr,
                   "meshgen: %s lists the hidden triangles of a crossroad of %d triangles, but it has %d now: "
                   "make the list again with scripts/make-content.sh --hidden\n",
                   list_path.c_str(), list.triangles, triangle_count(crossroad));
      return 1;
    }
  }
  struct Item {
    const char* file;
    const char* title;
    MeshBuilder mesh;
  };
  const Item items[] = {
      {"floor.obj", "Floor tile of the hall: panelled top, coffered underside", build_floor_tile()},
      {"columns.obj", "Columns and walls of the hall", build_columns()},
      {"crossroad.obj", "Roads, posts and gate pylons of the flight", crossroad},
      {"hexagon.obj", "Hexagonal frame, plain", build_hexagon()},
      {"hexagon2.obj", "Hexagonal frame with a front lip", build_hexagon2()},
      {"mozgo_lecek.obj", "Sliding slats", build_slats()},
      {"ring1.obj", "Ring 1 (outermost)", build_ring(1)},
      {"ring2.obj", "Ring 2", build_ring(2)},
      {"ring3.obj", "Ring 3", build_ring(3)},
      {"ring4.obj", "Ring 4 (innermost)", build_ring(4)},
      {"ring5.obj", "Ring 5", build_ring(5)},
  };
  for (const Item& item : items) {
    if (!write_obj(item.mesh, folder + "/" + item.file, item.title)) return 1;
    std::printf("%-16s %6d triangles\n", item.file, triangle_count(item.mesh));
  }
  return 0;
}
