// A Windows program that uses each static library for real and reads back the resources the
// launcher carries, so a broken cross build shows here with the library's name on it.
//   probe FONT.ttf OUT.png [gtest flags]
// Runs under Wine; the window test needs a display (Xvfb).
#include <windows.h>
#include <winver.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <curl/curl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>
#include <hb-ft.h>
#include <hb.h>
#include <nlohmann/json.hpp>
#include <re2/re2.h>
#include <zip.h>
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string fontPath, pngPath;

std::string tempDir() {
  wchar_t buf[MAX_PATH];
  DWORD n = GetTempPathW(MAX_PATH, buf);
  std::string s;
  for (DWORD i = 0; i < n; i++) s += char(buf[i]);  // Wine's temp folder is plain ASCII
  return s;
}

// The text must come out shaped (no missing glyphs) and drawn: lit pixels inside the box
// where the glyphs went, none outside it.
TEST(Text, CairoFreeTypeHarfBuzzToPng) {
  const int w = 640, h = 96;
  const double size = 40, x0 = 16, base = 60;
  // Static cairo sets its locks up on the first surface; a font face first would hang.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);

  FT_Library ft;
  ASSERT_EQ(FT_Init_FreeType(&ft), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(ft, fontPath.c_str(), 0, &face), 0) << fontPath;
  ASSERT_EQ(FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64), 72, 72), 0);

  hb_font_t* font = hb_ft_font_create_referenced(face);
  hb_buffer_t* buf = hb_buffer_create();
  const char* text = "Corvane \xC3\xA6 fi \xE2\x80\x94 AV";  // æ, an fi ligature, an em dash, kerning
  hb_buffer_add_utf8(buf, text, -1, 0, -1);
  hb_buffer_guess_segment_properties(buf);
  hb_shape(font, buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  ASSERT_GT(n, 10u);
  std::vector<cairo_glyph_t> glyphs(n);
  double x = x0;
  for (unsigned i = 0; i < n; i++) {
    EXPECT_NE(info[i].codepoint, 0u) << "glyph " << i << " is missing from the font";
    glyphs[i] = {info[i].codepoint, x + pos[i].x_offset / 64.0, base - pos[i].y_offset / 64.0};
    x += pos[i].x_advance / 64.0;
  }
  const double right = x;
  ASSERT_LT(right, w);

  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0x10 / 255.0, 0x13 / 255.0, 0x1a / 255.0);
  cairo_paint(cr);
  cairo_font_face_t* cface = cairo_ft_font_face_create_for_ft_face(face, 0);
  cairo_set_font_face(cr, cface);
  cairo_set_font_size(cr, size);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_show_glyphs(cr, glyphs.data(), int(n));
  ASSERT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
  cairo_destroy(cr);
  ASSERT_EQ(cairo_surface_write_to_png(surface, pngPath.c_str()), CAIRO_STATUS_SUCCESS) << pngPath;
  cairo_surface_destroy(surface);

  // Read it back through libpng and count the bright pixels inside and outside the text box.
  cairo_surface_t* back = cairo_image_surface_create_from_png(pngPath.c_str());
  ASSERT_EQ(cairo_surface_status(back), CAIRO_STATUS_SUCCESS);
  ASSERT_EQ(cairo_image_surface_get_width(back), w);
  ASSERT_EQ(cairo_image_surface_get_height(back), h);
  cairo_surface_flush(back);
  const unsigned char* px = cairo_image_surface_get_data(back);
  int stride = cairo_image_surface_get_stride(back), inside = 0, outside = 0;
  for (int yy = 0; yy < h; yy++)
    for (int xx = 0; xx < w; xx++) {
      uint32_t p;
      std::memcpy(&p, px + yy * stride + xx * 4, 4);
      if (((p >> 8) & 0xff) <= 0x80) continue;  // green channel: dark background or faint edge
      bool box = xx >= x0 - 2 && xx <= right + 2 && yy >= base - size && yy <= base + size / 3;
      (box ? inside : outside)++;
    }
  EXPECT_GT(inside, 1000);
  EXPECT_EQ(outside, 0);
  cairo_surface_destroy(back);

  cairo_font_face_destroy(cface);
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(ft);
}

size_t collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// TLS is Windows' own; a transfer runs end to end (from a file, there is no network here).
TEST(Curl, SchannelAndATransfer) {
  ASSERT_EQ(curl_global_init(CURL_GLOBAL_DEFAULT), CURLE_OK);
  curl_version_info_data* v = curl_version_info(CURLVERSION_NOW);
  ASSERT_NE(v->ssl_version, nullptr);
  EXPECT_NE(std::string(v->ssl_version).find("Schannel"), std::string::npos) << v->ssl_version;
  EXPECT_NE(v->libz_version, nullptr);

  std::string path = tempDir() + "corvane-probe-curl.txt";
  { std::ofstream(path, std::ios::binary) << "fetched through libcurl"; }
  std::string url = "file:///" + path, body;
  for (char& c : url)
    if (c == '\\') c = '/';
  CURL* h = curl_easy_init();
  ASSERT_NE(h, nullptr);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  EXPECT_EQ(curl_easy_perform(h), CURLE_OK) << url;
  EXPECT_EQ(body, "fetched through libcurl");
  curl_easy_cleanup(h);
  DeleteFileA(path.c_str());
  curl_global_cleanup();
}

// An archive written, then read back entry by entry with its CRC checked.
TEST(Zip, WriteAndReadBack) {
  std::string path = tempDir() + "corvane-probe.zip";
  DeleteFileA(path.c_str());
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_EXCL, &err);
  ASSERT_NE(z, nullptr) << err;
  std::string content(5000, 'x');
  content += "end";
  zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
  ASSERT_GE(zip_file_add(z, "dir/file.txt", src, ZIP_FL_ENC_UTF_8), 0);
  ASSERT_EQ(zip_close(z), 0);

  z = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
  ASSERT_NE(z, nullptr) << err;
  ASSERT_EQ(zip_get_num_entries(z, 0), 1);
  EXPECT_STREQ(zip_get_name(z, 0, 0), "dir/file.txt");
  zip_stat_t st;
  ASSERT_EQ(zip_stat_index(z, 0, 0, &st), 0);
  EXPECT_EQ(st.size, content.size());
  EXPECT_LT(st.comp_size, st.size);  // deflated through zlib
  zip_file_t* f = zip_fopen_index(z, 0, 0);
  ASSERT_NE(f, nullptr);
  std::string back(st.size, '\0');
  EXPECT_EQ(zip_fread(f, back.data(), back.size()), zip_int64_t(back.size()));
  EXPECT_EQ(back, content);
  zip_fclose(f);
  zip_close(z);
  DeleteFileA(path.c_str());
}

// RE2's \s is [\t\n\f\r ] (no \v), and submatches come back.
TEST(Re2, Dialect) {
  EXPECT_TRUE(RE2::FullMatch("\t\n\f\r ", R"(\s+)"));
  EXPECT_FALSE(RE2::FullMatch("\v", R"(\s)"));
  int step = 0, steps = 0;
  EXPECT_TRUE(RE2::PartialMatch("  [3/12] Unpacking", R"(\[(\d+)/(\d+)\])", &step, &steps));
  EXPECT_EQ(step, 3);
  EXPECT_EQ(steps, 12);
}

TEST(Json, CaseOfKeysAndRoundTrip) {
  auto j = nlohmann::json::parse(R"({"Title":"x","n":[1,2]})");
  EXPECT_EQ(j["Title"], "x");
  EXPECT_EQ(nlohmann::json::parse(j.dump(2)), j);
}

// SDL's Windows video driver opens a window and gives it a surface.
TEST(Sdl, Window) {
  SDL_SetMainReady();
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "windows");
  SDL_Window* win =
      SDL_CreateWindow("probe", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 320, 200, SDL_WINDOW_HIDDEN);
  ASSERT_NE(win, nullptr) << SDL_GetError();
  SDL_Surface* s = SDL_GetWindowSurface(win);
  ASSERT_NE(s, nullptr) << SDL_GetError();
  EXPECT_EQ(s->w, 320);
  SDL_DestroyWindow(win);
  SDL_Quit();
}

std::wstring versionString(const std::vector<char>& block, const wchar_t* key) {
  std::wstring q = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
  wchar_t* value = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(block.data(), q.c_str(), reinterpret_cast<void**>(&value), &len) || !value) return L"";
  return value;
}

// The version resource says the version this build was given, in four parts.
TEST(Resources, Version) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  DWORD size = GetFileVersionInfoSizeW(self, nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> block(size);
  ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));

  unsigned part[4] = {0, 0, 0, 0};
  std::sscanf(CORVANE_VERSION + (CORVANE_VERSION[0] == 'v'), "%u.%u.%u.%u", &part[0], &part[1], &part[2], &part[3]);
  EXPECT_EQ(fixed->dwFileVersionMS, (part[0] << 16) | part[1]);
  EXPECT_EQ(fixed->dwFileVersionLS, (part[2] << 16) | part[3]);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

  std::wostringstream four;
  four << part[0] << L'.' << part[1] << L'.' << part[2] << L'.' << part[3];
  EXPECT_EQ(versionString(block, L"FileVersion"), four.str());
  EXPECT_EQ(versionString(block, L"ProductVersion"), four.str());
  for (auto key : {L"ProductName", L"FileDescription", L"LegalCopyright"})
    EXPECT_FALSE(versionString(block, key).empty()) << "no " << key;
}

// The icon group holds every size, and Windows can load the big one.
TEST(Resources, Icon) {
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
  ASSERT_NE(res, nullptr);
  auto* dir = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, res)));
  ASSERT_NE(dir, nullptr);
  unsigned count = dir[4] | dir[5] << 8;
  std::vector<unsigned> sizes;
  for (unsigned i = 0; i < count; i++) {
    unsigned wd = dir[6 + 14 * i];  // GRPICONDIRENTRY: width 0 means 256
    sizes.push_back(wd ? wd : 256);
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<unsigned>{16, 24, 32, 48, 64, 256}));
  HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 256, 256, 0);
  EXPECT_NE(icon, nullptr);
  if (icon) DestroyIcon(static_cast<HICON>(icon));
}

// What the manifest asks for, as far as Wine honours it: per-monitor awareness and common
// controls 6. (UTF-8 as the code page, long paths and asInvoker are Windows' business.)
TEST(Resources, Manifest) {
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
  ASSERT_NE(res, nullptr);
  std::string xml(static_cast<const char*>(LockResource(LoadResource(nullptr, res))), SizeofResource(nullptr, res));
  for (auto want : {"PerMonitorV2, PerMonitor", "true/pm", "UTF-8", "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a",
                    "Microsoft.Windows.Common-Controls", "longPathAware", "asInvoker"})
    EXPECT_NE(xml.find(want), std::string::npos) << want;

  using getContext = DPI_AWARENESS_CONTEXT(WINAPI*)();
  using getAwareness = DPI_AWARENESS(WINAPI*)(DPI_AWARENESS_CONTEXT);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto ctx =
      reinterpret_cast<getContext>(reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  auto aw = reinterpret_cast<getAwareness>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  ASSERT_TRUE(ctx && aw);
  EXPECT_EQ(aw(ctx()), DPI_AWARENESS_PER_MONITOR_AWARE);

  // The manifest's dependency sends comctl32.dll to the side-by-side assembly of version 6
  // (Wine's copy there still reports 5 from DllGetVersion, so its folder is what tells).
  HMODULE comctl = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(comctl, nullptr);
  wchar_t path[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(comctl, path, MAX_PATH), 0u);
  std::wstring lower(path);
  for (wchar_t& c : lower) c = towlower(c);
  EXPECT_NE(lower.find(L"\\winsxs\\"), std::wstring::npos) << lower;
  EXPECT_NE(lower.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6."), std::wstring::npos) << lower;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: probe FONT.ttf OUT.png [gtest flags]\n");
    return 2;
  }
  fontPath = argv[1];
  pngPath = argv[2];
  return RUN_ALL_TESTS();
}
