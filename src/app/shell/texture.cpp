/*
 * Creates, refills and deletes OpenGL textures from RGBA images, and keeps a change number for
 * each texture id. Uploads, updates and frees of a live texture end by renewing that number, which
 * the window's painter reads through texture_version when it builds the picture to compare with
 * the last one. The GL work is skipped unless the live flag is set, which the session does after
 * its backends start and undoes before they shut down.
 */
#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <unordered_map>

#include "app/shell/gl_context.hpp"
#include "app/shell/shell.hpp"

#ifndef GL_REPEAT
#define GL_REPEAT 0x2901
#endif
#ifndef GL_CLAMP_TO_EDGE
#define GL_CLAMP_TO_EDGE 0x812F
#endif

namespace kyb_wom::app::shell {

namespace detail {

namespace {
std::atomic<bool> live{false};
}

bool gl_context_live() { return live.load(); }
void set_gl_context_live(bool value) { live.store(value); }

namespace {
std::unordered_map<unsigned, std::uint64_t>& versions() {
    static std::unordered_map<unsigned, std::uint64_t> v;
    return v;
}
// Starts at 1 because texture_version answers 0 for an id that was never touched.
std::uint64_t next_version = 1;
std::uint64_t all_epoch = 0;
}  // namespace

// The epoch sits above bit 40, so raising it changes the result for every id at once, even
// untouched ones: version 5 in epoch 1 gives 2^40 + 5.
std::uint64_t texture_version(unsigned id) {
    const auto it = versions().find(id);
    return (it == versions().end() ? 0 : it->second) ^ (all_epoch << 40);
}
void touch_texture(unsigned id) { versions()[id] = next_version++; }
void touch_all_textures() { ++all_epoch; }

void draw_unblended(const ImDrawList*, const ImDrawCmd*) { glDisable(GL_BLEND); }

}  // namespace detail

namespace {

// Guards the GL calls from reading past the pixels: a 2 by 3 image must hold exactly 24 bytes.
bool valid(const Image& image) {
    return image.width > 0 && image.height > 0 &&
           image.rgba.size() == static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4;
}

// Keeps the caller's texture binding and unpack alignment: the renderer relies on its own state only, but
// code between frames may not.
class SavedTextureState {
public:
    SavedTextureState() {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &binding_);
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment_);
        // Rows are packed without padding. Under an alignment of 8, a row 3 pixels wide (12 bytes)
        // would be read as 16.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~SavedTextureState() {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(binding_));
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment_);
    }
    SavedTextureState(const SavedTextureState&) = delete;
    SavedTextureState& operator=(const SavedTextureState&) = delete;

private:
    GLint binding_ = 0;
    GLint alignment_ = 4;
};

void define_pixels(const Image& image) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
}

}  // namespace

Texture upload_texture(const Image& image, Scaling scaling, bool rows_wrap) {
    if (!detail::gl_context_live() || !valid(image)) return {};
    SavedTextureState saved;
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0) return {};
    glBindTexture(GL_TEXTURE_2D, id);
    const GLint filter = scaling == Scaling::Nearest ? GL_NEAREST : GL_LINEAR;
    // No mipmaps are uploaded, and GL's default minifying filter needs them, so it must be
    // replaced.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, rows_wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    define_pixels(image);
    detail::touch_texture(id);
    return Texture{id, image.width, image.height, rows_wrap};
}

void update_texture(Texture& texture, const Image& image) {
    if (!detail::gl_context_live() || !valid(image)) return;
    // An empty handle gets its texture here, smooth-scaled, and keeps its rows_wrap choice.
    if (texture.id == 0) {
        texture = upload_texture(image, Scaling::Smooth, texture.rows_wrap);
        return;
    }
    SavedTextureState saved;
    glBindTexture(GL_TEXTURE_2D, texture.id);
    // Equal size reuses the storage; otherwise it is defined anew under the same id.
    if (texture.width == image.width && texture.height == image.height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE,
                        image.rgba.data());
    } else {
        define_pixels(image);
        texture.width = image.width;
        texture.height = image.height;
    }
    detail::touch_texture(texture.id);
}

// The image is the whole picture, not just the changed rows.
void update_texture_rows(Texture& texture, const Image& image, int first, int count) {
    if (!detail::gl_context_live() || !valid(image) || texture.id == 0) return;
    if (image.width != texture.width || image.height != texture.height) {
        update_texture(texture, image);
        return;
    }
    first = std::clamp(first, 0, image.height);
    // With 100 rows, first 90 and count 20 leave 10.
    count = std::clamp(count, 0, image.height - first);
    if (count == 0) return;
    SavedTextureState saved;
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, image.width, count, GL_RGBA, GL_UNSIGNED_BYTE,
                    image.rgba.data() + static_cast<std::size_t>(first) * static_cast<std::size_t>(image.width) * 4);
    detail::touch_texture(texture.id);
}

void free_texture(Texture& texture) {
    if (detail::gl_context_live() && texture.id != 0) {
        GLuint id = texture.id;
        glDeleteTextures(1, &id);
        // GL may hand the id out again, so its old number must not survive.
        detail::touch_texture(id);
    }
    texture = Texture{};
}

void add_opaque_image(ImDrawList* list, const Texture& texture, const ImVec2& p0, const ImVec2& p1, const ImVec2& uv0,
                      const ImVec2& uv1) {
    // Draw callbacks run in list order, so blending is off for just this image.
    list->AddCallback(detail::draw_unblended, nullptr);
    list->AddImage(texture.imgui_id(), p0, p1, uv0, uv1);
    list->AddCallback(ImDrawCallback_ResetRenderState, nullptr);  // blending on again for what follows
}

}  // namespace kyb_wom::app::shell
