// The shared frame at k = 2: the header and the notice painted into an 1800 x 1160 image,
// handing that image to an SDL streaming texture, and a cached face's lookup (which must
// not allocate: counted through the global allocator).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <new>

#include "app/app.h"
#include "frame/loop.h"

// Every allocation is counted; the replacement pair below is malloc/free on both sides, which
// GCC cannot see through and warns about.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
static std::atomic<long> allocations{0};
void* operator new(size_t n) {
  allocations++;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

static frameLoop& benchLoop() {
  static App a;
  static frameLoop loop(a);
  static bool ready = [] {
    loop.kit.k = 2;
    a.m.title = "Tidewright Isles";
    a.msg = "That folder has no base.pak and harbour.pak. Pick the one the game is installed in.";
    a.scr = static_cast<screen>(99);  // the header and the notice only
    return true;
  }();
  (void)ready;
  return loop;
}

static void headerAndNotice(benchmark::State& s) {
  frameLoop& loop = benchLoop();
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1800, 1160);
  cairo_t* cr = cairo_create(img);
  loop.draw(cr);  // the faces are made once, as in a running window
  for (auto _ : s) {
    loop.draw(cr);
    cairo_surface_flush(img);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(img);
}
BENCHMARK(headerAndNotice)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

static void handToTexture(benchmark::State& s) {
  // The software renderer needs no display: the cost measured is the upload and the copy into
  // a surface of the format X11 and Windows give a window's framebuffer.
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1800, 1160, 32, SDL_PIXELFORMAT_RGB888);
  SDL_Renderer* ren = SDL_CreateSoftwareRenderer(target);
  SDL_Texture* tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, 1800, 1160);
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1800, 1160);
  for (auto _ : s) {
    SDL_UpdateTexture(tex, nullptr, cairo_image_surface_get_data(img), cairo_image_surface_get_stride(img));
    SDL_RenderCopy(ren, tex, nullptr, nullptr);
    SDL_RenderPresent(ren);
  }
  cairo_surface_destroy(img);
  SDL_DestroyTexture(tex);
  SDL_DestroyRenderer(ren);
  SDL_FreeSurface(target);
}
BENCHMARK(handToTexture)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

static void cachedFaceLookup(benchmark::State& s) {
  ui::kit& kit = benchLoop().kit;
  kit.faceFor(15, fontRegular);
  long before = allocations.load();
  for (auto _ : s) benchmark::DoNotOptimize(&kit.faceFor(15, fontRegular));
  s.counters["allocations"] = double(allocations.load() - before);
}
BENCHMARK(cachedFaceLookup);
