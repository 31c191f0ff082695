// The player's road with only a gamepad, in the real SDL window under Xvfb: a virtual game
// controller plugged in while the launcher runs, Start builds, Y copies the output (read
// back through SDL's clipboard), the build's end while another window has the focus sets
// the urgency hint, the D-pad moves with repeat while held and the stick moves too, A plays. The steps run as deferred
// actions, one tick each, on the frame loop's own thread.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "app/urgent.h"
#include "base/fs.h"
#include "frame/loop.h"
#include "frame/run.h"
#include "placed.h"
#include "standin.h"
#include "support.h"

namespace {
using namespace std::chrono_literals;

const char* setupScript = R"(#!/usr/bin/env bash
for i in $(seq 300); do printf 'line %d in %s/x\n' $i "$HOME"; done
printf '[1/2] Waiting for the test\n'
for i in $(seq 300); do [ -e "$GO" ] && break; sleep 0.1; done
printf '[2/2] Writing the launcher\n'
printf '#!/bin/sh\necho played > "%s"\n' "$PLAYED" > "Tide (corvane).sh"
chmod +x "Tide (corvane).sh"
)";

// One step of the road per tick: `act` runs once when the step begins, then `done` is asked
// every tick until it holds; a step not done within its ticks fails the road. A button is
// let go only once its effect is seen: under load the loop runs several ticks between two
// polls of the controller, and a press let go within them would never be seen.
struct step {
  const char* what;
  std::function<void()> act;
  std::function<bool()> done;
  int ticks = 90;
};

struct road {
  App& a;
  std::vector<step> steps;
  size_t at = 0;
  int waited = -1;
  std::string failed;
  void tick() {
    if (at == steps.size() || !failed.empty()) {
      a.quitting = true;
      return;
    }
    step& s = steps[at];
    if (waited < 0) {
      waited = 0;
      if (s.act) s.act();
    } else if (!s.done || s.done()) {
      at++, waited = -1;
    } else if (++waited > s.ticks) {
      failed = s.what;
    }
    a.defer([this] { tick(); });
  }
};
}  // namespace

TEST(padRoad, buildAndPlayWithOnlyAGamepad) {
  tempHome h;
  standin::server gh;
  ASSERT_TRUE(gh.start());
  setenv("CORVANE_GITHUB_URL", gh.url().c_str(), 1);
  std::string played = h.path("played.txt");
  setenv("PLAYED", played.c_str(), 1);
  std::string go = h.path("go");
  setenv("GO", go.c_str(), 1);
  writeText(h.path("project/setup.sh"), setupScript);
  gh.repo("owner/tide", h.path("project"));
  writeText(h.path("home/game/base.pak"), "the player's own copy");

  App a;
  frameLoop loop(a);
  placedTexts placed;
  loop.kit.placed = &placed.all;
  useTide(a, h, h.path("home/game"));
  a.m.game.name = "Tide";
  a.commit = "main";
  a.title = "pad road";

  // Xvfb has no window manager to give the window the keyboard focus, which SDL otherwise
  // asks of controller events.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  SDL_Joystick* js = nullptr;
  auto hold = [&](SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(js, b, down); };
  // Whether the focus is on the button labelled `label` of the frame drawn last.
  auto focusIs = [&](std::string_view label) {
    auto* t = placed.button(label);
    return t && loop.kit.focus && *loop.kit.focus == *t->button;
  };
  std::string clip;
  road r{a, {}, 0, -1, ""};
  r.steps = {
      {"the controller opens while the launcher runs",
       [&] {
         int dev = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                             SDL_CONTROLLER_BUTTON_MAX, 0);
         js = dev < 0 ? nullptr : SDL_JoystickOpen(dev);
       },
       [&] { return js && SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(js)); }},
      {"Start builds", [&] { hold(SDL_CONTROLLER_BUTTON_START, true); },
       [&] {
         std::lock_guard l(a.mu);
         return a.scr == screenWork && (hold(SDL_CONTROLLER_BUTTON_START, false), true);
       }},
      {"the setup waits", nullptr, [&] { return a.view.read([](const buildView& v) { return v.step == 1; }); }, 900},
      {"Y copies the output", [&] { hold(SDL_CONTROLLER_BUTTON_Y, true); },
       [&] {
         if (a.msg != "Copied the output for a report.") return false;
         hold(SDL_CONTROLLER_BUTTON_Y, false);
         char* t = SDL_GetClipboardText();
         clip = t ? t : "";
         SDL_free(t);
         return true;
       }},
      {"the window loses the focus", [&] { dropFocus(); }, [&] { return !a.win->focused(); }},
      {"the build ends", [&] { writeText(go, ""); }, [&] { return a.scr == screenDone; }, 900},
      {"attention is asked", nullptr, [&] { return urgentWindow(getpid()); }},
      {"the stick moves right", [&] { SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, 32767); },
       [&] {
         return focusIs("Add shortcuts to the desktop") &&
                (SDL_JoystickSetVirtualAxis(js, SDL_CONTROLLER_AXIS_LEFTX, 0), true);
       }},
      {"the D-pad held down repeats", [&] { hold(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true); },
       [&] { return focusIs("Rebuild") && (hold(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false), true); }, 40},
      {"the D-pad moves left", [&] { hold(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true); },
       [&] { return focusIs("Play Tide") && (hold(SDL_CONTROLLER_BUTTON_DPAD_LEFT, false), true); }},
      {"A plays", [&] { hold(SDL_CONTROLLER_BUTTON_A, true); }, [&] { return fileExists(played); }, 300},
  };
  a.defer([&] { r.tick(); });
  auto ran = runWindow(loop);
  ASSERT_TRUE(ran) << ran.error().text;
  EXPECT_EQ(r.failed, "");
  EXPECT_EQ(readText(played), "played\n");
  EXPECT_TRUE(clip.starts_with("corvane installer: owner/tide at main, ")) << clip;
  EXPECT_NE(clip.find("\ngame: ~/game\n"), std::string::npos) << clip;
  // The header's three lines and the last 200: the setup's lines from 102 on and its step.
  EXPECT_EQ(std::count(clip.begin(), clip.end(), '\n'), 203) << clip;
  EXPECT_NE(clip.find("\nline 102 in ~/x\n"), std::string::npos) << clip;
  EXPECT_EQ(clip.find("line 101 "), std::string::npos) << clip;
  EXPECT_TRUE(clip.ends_with("\nline 300 in ~/x\n[1/2] Waiting for the test\n")) << clip;
  EXPECT_EQ(clip.find(h.path("home")), std::string::npos) << clip;
  if (js) SDL_JoystickClose(js);
  unsetenv("CORVANE_GITHUB_URL");
  unsetenv("PLAYED");
  unsetenv("GO");
}
