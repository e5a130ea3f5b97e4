#include "platform/gui/frame_pacing.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace platform {

namespace {

// A window that was drawn hidden this frame (measuring itself before it
// shows) or is still fitting its size to its content.
bool window_still_appearing(const ImGuiWindow& w) {
    return w.Active && (w.Hidden || w.Appearing || w.AutoFitFramesX > 0 || w.AutoFitFramesY > 0 ||
                        w.HiddenFramesCanSkipItems > 0 || w.HiddenFramesCannotSkipItems > 0 ||
                        w.HiddenFramesForRenderOnly > 0);
}

// A table drawn this frame whose columns fit themselves over the next ones.
bool table_still_fitting(ImGuiTable& t, int frame) {
    if (t.LastFrameActive != frame) return false;
    for (int c = 0; c < t.ColumnsCount; ++c) {
        const ImGuiTableColumn& col = t.Columns[c];
        if (col.AutoFitQueue > 1 || col.CannotSkipItemsQueue > 1) return true;
    }
    return false;
}

}  // namespace

FollowUp ToolkitWatch::after_frame() {
    ImGuiContext& g = *GImGui;
    FollowUp f;

    // The focus moved, or a pop-up opened or closed: the next frame draws
    // the field with its caret, the pop-up in its place.
    const uint32_t top_popup = g.OpenPopupStack.Size > 0 ? g.OpenPopupStack.back().PopupId : 0;
    const bool moved = g.ActiveId != active_ || g.NavId != nav_ || g.NavWindow != nav_window_ ||
                       g.OpenPopupStack.Size != popups_ || top_popup != top_popup_;
    active_ = g.ActiveId;
    nav_ = g.NavId;
    nav_window_ = g.NavWindow;
    popups_ = g.OpenPopupStack.Size;
    top_popup_ = top_popup;
    // Requests the toolkit carries out in the next frame (a field to take
    // the focus, an item to activate).
    const bool requested = g.NavMoveSubmitted || g.NavMoveScoringItems || g.NavMoveForwardToNextFrame ||
                           g.NavInitRequest || g.NavNextActivateId != 0;

    bool settling = false;
    for (ImGuiWindow* w : g.Windows) {
        if (window_still_appearing(*w)) {
            settling = true;
            break;
        }
    }
    for (int n = 0; !settling && n < g.Tables.GetMapSize(); ++n) {
        if (ImGuiTable* t = g.Tables.TryGetMapData(n)) settling = table_still_fitting(*t, g.FrameCount);
    }
    if (settling || requested) {
        if (settling_frames_ < MAX_SETTLING_FRAMES) {
            ++settling_frames_;
            f.now = true;
        }
    } else {
        settling_frames_ = 0;
    }
    if (moved) f.now = true;

    // The backdrop behind a dialog fading in or out.
    if (g.DimBgRatio > 0.0f && g.DimBgRatio < 1.0f) f.within = ANIMATION_STEP;
    return f;
}

bool ToolkitWatch::caret_needs_frame() {
    ImGuiContext& g = *GImGui;
    if (!g.IO.ConfigInputTextCursorBlink || g.ActiveId == 0 || g.InputTextState.ID != g.ActiveId) return false;
    // The toolkit's blink: on for 0.8 s of every 1.2, and always just after
    // a user's action, which the reset stands for here.
    const float anim = g.InputTextState.CursorAnim;
    if (anim <= 0.0f || ImFmod(anim, 1.20f) <= 0.80f) return false;
    g.InputTextState.CursorAnimReset();
    return true;
}

}  // namespace platform
