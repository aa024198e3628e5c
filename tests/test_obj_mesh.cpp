// OBJ meshes on the GPU: the buffers read back from the GL, the vertex array's attribute layout,
// and draw_mesh drawing the whole triangle list.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/obj_mesh.h"
#include "gpu/uploads.h"
#include "gl_context.h"
#include "stopping_loaders.h"

namespace {

// Small OBJ fixtures are loaded into GL buffers, and the tests then ask the GL itself what it
// holds instead of trusting the loader's own data. The helper reads a buffer back as typed values,
// checking its byte size on the way, and leaves that buffer bound to the target. One test compares
// contents and attribute layout with hand-written lists; the other draws a mesh and counts the
// triangles. Both need a current GL context before any other call, free each mesh they load, and
// end by checking for GL errors.
template <typename T>
std::vector<T> buffer_contents(GLenum target, GLuint buffer, size_t count) {
  std::vector<T> out(count);
  glBindBuffer(target, buffer);
  GLint64 size = 0;
  glGetBufferParameteri64v(target, GL_BUFFER_SIZE, &size);
  // A wrong size is recorded without stopping, so the contents are still compared. Nine floats,
  // for example, must occupy exactly 36 bytes.
  EXPECT_EQ(size, static_cast<GLint64>(count * sizeof(T)));
  if (count > 0) glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(count * sizeof(T)), out.data());
  return out;
}

}  // namespace

TEST(ObjMesh, BuffersHoldTheTriangleList) {
  ASSERT_NE(hidden_gl_window(), nullptr) << "needs a display";
  struct Case {
    const char* path;
    std::vector<float> positions, normals, texcoords;
  };
  // The square is two triangles sharing a diagonal, written out as 6 corners with the shared ones
  // repeated. The file with positions only is expected to give zero normals and texture
  // coordinates, 9 and 6 floats for its 3 corners, not missing or shorter buffers.
  const Case cases[] = {
      {"tests/fixtures/obj/square_crlf.obj",
       {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0},
       {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1},
       {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1}},
      {"tests/fixtures/obj/positions_only.obj",
       {-1, -1, 0.5f, 1, -1, 0.5f, 0, 1, 0.5f},
       std::vector<float>(9, 0.0f),
       std::vector<float>(6, 0.0f)},
  };
  for (const Case& c : cases) {
    Mesh* mesh = load_obj_mesh_or_stop(c.path);
    ASSERT_NE(mesh, nullptr) << c.path;
    const size_t vertices = c.positions.size() / 3;
    // There is one index per corner, since corners are not merged: the square has 18 / 3 = 6 of
    // each, not 4 vertices.
    ASSERT_EQ(mesh->index_count, vertices) << c.path;
    // Starting from -1 means that a query which writes nothing can't pass for the expected 0, that
    // is, no vertex array left bound by the loader.
    GLint bound = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(bound, 0) << c.path;

    EXPECT_EQ(buffer_contents<float>(GL_ARRAY_BUFFER, mesh->buffers[0], 3 * vertices), c.positions) << c.path;
    EXPECT_EQ(buffer_contents<float>(GL_ARRAY_BUFFER, mesh->buffers[1], 3 * vertices), c.normals) << c.path;
    std::vector<float> grey;
    // The expected colour is the same opaque grey for every vertex, with four components where
    // positions and normals have three.
    for (size_t v = 0; v < vertices; ++v) grey.insert(grey.end(), {0.6f, 0.6f, 0.6f, 1.0f});
    EXPECT_EQ(buffer_contents<float>(GL_ARRAY_BUFFER, mesh->buffers[2], 4 * vertices), grey) << c.path;
    EXPECT_EQ(buffer_contents<float>(GL_ARRAY_BUFFER, mesh->buffers[3], 2 * vertices), c.texcoords) << c.path;
    std::vector<uint32_t> indices;
    for (uint32_t v = 0; v < vertices; ++v) indices.push_back(v);
    // The element buffer binding is part of vertex array state, so the mesh's own array must be
    // bound before the helper binds the index buffer. The attribute queries below also read
    // whichever array is bound.
    glBindVertexArray(mesh->vertex_array);
    EXPECT_EQ(buffer_contents<uint32_t>(GL_ELEMENT_ARRAY_BUFFER, mesh->buffers[4], vertices), indices) << c.path;

    // The vertex array's layout: location, buffer, components, usage.
    struct Attribute {
      GLuint location;
      // An index into mesh->buffers, not a GL buffer name.
      int buffer;
      GLint components;
      GLint usage;
    };
    // Positions are the only data expected with dynamic usage; the rest is static.
    const Attribute attributes[] = {{MESH_POSITION, 0, 3, GL_DYNAMIC_DRAW},
                                    {MESH_NORMAL, 1, 3, GL_STATIC_DRAW},
                                    {MESH_COLOUR, 2, 4, GL_STATIC_DRAW},
                                    {MESH_TEXCOORD, 3, 2, GL_STATIC_DRAW}};
    for (const Attribute& a : attributes) {
      GLint value = 0;
      glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
      EXPECT_EQ(value, GL_TRUE) << c.path << " location " << a.location;
      glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &value);
      EXPECT_EQ(static_cast<GLuint>(value), mesh->buffers[a.buffer]) << c.path << " location " << a.location;
      glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_SIZE, &value);
      EXPECT_EQ(value, a.components) << c.path << " location " << a.location;
      glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
      EXPECT_EQ(value, GL_FLOAT) << c.path << " location " << a.location;
      glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
      EXPECT_EQ(value, GL_FALSE) << c.path << " location " << a.location;
      // A stride of 0 means tightly packed values, which fits each attribute having a buffer to
      // itself.
      glGetVertexAttribiv(a.location, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &value);
      EXPECT_EQ(value, 0) << c.path << " location " << a.location;
      // Usage belongs to the buffer, not the attribute, so the buffer has to be bound to be asked.
      // Binding GL_ARRAY_BUFFER does not alter the attributes already set in the vertex array.
      glBindBuffer(GL_ARRAY_BUFFER, mesh->buffers[a.buffer]);
      glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &value);
      EXPECT_EQ(value, a.usage) << c.path << " location " << a.location;
    }
    GLint elements = 0;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &elements);
    EXPECT_EQ(static_cast<GLuint>(elements), mesh->buffers[4]) << c.path;
    glBindVertexArray(0);
    // GL errors stay set until they are read, so this also catches one raised earlier in the pass,
    // during loading or by a bad query.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.path;
    free_mesh(mesh);
  }
}

TEST(ObjMesh, DrawMeshDrawsEveryTriangle) {
  ASSERT_NE(hidden_gl_window(), nullptr) << "needs a display";
  Mesh* mesh = load_obj_mesh_or_stop("tests/fixtures/obj/square_crlf.obj");
  const char* vs = "#version 330 core\nlayout(location = 0) in vec3 p;\nvoid main() { gl_Position = vec4(p, 1.0); }\n";
  const char* fs = "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
  const GLuint program = glCreateProgram();
  const GLuint shaders[2] = {glCreateShader(GL_VERTEX_SHADER), glCreateShader(GL_FRAGMENT_SHADER)};
  glShaderSource(shaders[0], 1, &vs, nullptr);
  glShaderSource(shaders[1], 1, &fs, nullptr);
  for (GLuint s : shaders) {
    glCompileShader(s);
    glAttachShader(program, s);
  }
  glLinkProgram(program);
  glUseProgram(program);
  GLuint query = 0;
  glGenQueries(1, &query);
  // This query counts primitives sent down the pipeline whether or not they end up as pixels, so
  // the result doesn't depend on the hidden window's size or contents.
  glBeginQuery(GL_PRIMITIVES_GENERATED, query);
  draw_mesh(mesh);
  glEndQuery(GL_PRIMITIVES_GENERATED);
  GLuint primitives = 0;
  // Asking for GL_QUERY_RESULT waits until the count is ready, so no separate flush or polling is
  // needed.
  glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
  // Six indices make 6 / 3 = 2 triangles; drawing only part of the list would give fewer.
  EXPECT_EQ(primitives, 2u);
  GLint bound = 0;
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
  // draw_mesh is expected to leave the mesh's vertex array bound, which is why the test unbinds it
  // itself afterwards.
  EXPECT_EQ(static_cast<GLuint>(bound), mesh->vertex_array);
  glBindVertexArray(0);
  glUseProgram(0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  free_mesh(mesh);
}
