// Drawing the screen tree with an SDL_Renderer: one module for the window and the off-screen
// screenshot. Internal to the SDL front-end (it names SDL types).
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/sdl/Layout.h"

namespace eng::sdl {

inline SDL_FRect ToSdl(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

inline constexpr SDL_Color kBarColor{12, 12, 16, 255};     // around the canvas
inline constexpr SDL_Color kCanvasColor{0, 0, 0, 255};     // under everything drawn

class Renderer {
 public:
  explicit Renderer(SDL_Renderer* r);  // the SDL renderer stays the caller's
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Clears the output and draws the tree, letterboxed; the caller presents.
  void DrawFrame(Engine& e);
  Layout CurrentLayout() const;
  void SetFocused(ScreenObject* field) { focused_ = field ? field->handle() : Handle<ScreenObject>(); }
  ScreenObject* focused() const { return focused_.get(); }
  // The focused field's caret, in code points from the start of its text.
  void SetCaret(size_t codePoints) { caret_ = codePoints; }

 private:
  struct Tex {
    SDL_Texture* tex = nullptr;
    int w = 0, h = 0;
    uint64_t lastUsed = 0;
  };

  void DrawObject(ScreenObject* o, double time);
  void DrawPicture(const PicturePart& p, SDL_FRect dst, bool flipX, bool flipY);
  void DrawSwitch(const TogglePart& t, SDL_FRect dst);
  void DrawText(const TextPart& t, SDL_FRect dst, float objScale);
  void DrawInputField(ScreenObject* o, const InputFieldPart& in, SDL_FRect dst, float objScale,
                      double time);
  // Triangles from `centre` to each pair of neighbours on `ring` (output pixels), and from
  // the last back to the first when `closed`. A texture is spread over `uvRect`.
  void FillFan(Vec2 centre, const std::vector<Vec2>& ring, bool closed, SDL_Color c,
               SDL_Texture* tex, const SDL_FRect& uvRect);
  void RadialFill(SDL_FRect dst, float amount, SDL_Color c, SDL_Texture* tex);

  Tex* ImageTexture(const Image& img);
  // Text in colour `c` (alpha applied when drawn), wrapped to `wrapPx` (0: only at line breaks).
  Tex* TextTexture(const std::string& s, int px, bool bold, SDL_Color c, int wrapPx, Align a);
  TTF_Font* Font(bool bold);
  void Evict();
  void SetClip(const SDL_FRect* r);  // null: the canvas

  SDL_Renderer* r_;
  Layout layout_;
  SDL_Rect canvasClip_{};
  uint64_t frame_ = 0;
  std::unordered_map<uint64_t, Tex> images_;
  std::unordered_map<std::string, Tex> texts_;
  TTF_Font* fonts_[2] = {nullptr, nullptr};
  bool fontFailed_[2] = {false, false};
  Handle<ScreenObject> focused_;
  size_t caret_ = static_cast<size_t>(-1);  // beyond the end until told
};

}  // namespace eng::sdl
