#include "host/dialog_layout.h"

#include <algorithm>
#include <cmath>

namespace host {
namespace {

int Scale(int du, int cells, int duTotal, double (*round)(double)) {
  return static_cast<int>(round(static_cast<double>(du) * cells / duTotal));
}

// The cells of a control in a client area of w x h, at least one, inside it.
CellRect ScaledCells(const Control& c, const Dialog& d, int w, int h) {
  const int duW = std::max(1, d.duW), duH = std::max(1, d.duH);
  // Frames take every cell they touch, so that what they enclose stays inside.
  const bool frame = c.kind == ControlKind::kGroupBox || c.kind == ControlKind::kPanel;
  double (*start)(double) = std::round;
  double (*end)(double) = std::round;
  if (frame) {
    start = std::floor;
    end = std::ceil;
  }
  int x0 = Scale(c.duX, w, duW, start);
  int x1 = Scale(c.duX + c.duW, w, duW, end);
  int y0 = Scale(c.duY, h, duH, start);
  int y1 = Scale(c.duY + c.duH, h, duH, end);
  x0 = std::clamp(x0, 0, w - 1);
  y0 = std::clamp(y0, 0, h - 1);
  x1 = std::clamp(x1, x0 + 1, w);
  y1 = std::clamp(y1, y0 + 1, h);
  return {x0, y0, x1 - x0, y1 - y0};
}

bool Overlap(const CellRect& a, const CellRect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool DuOverlap(const Control& a, const Control& b) {
  return a.duX < b.duX + b.duW && b.duX < a.duX + a.duW && a.duY < b.duY + b.duH &&
         b.duY < a.duY + a.duH;
}

bool OneRowText(const Control& c) {
  return c.visible && c.cell.h == 1 &&
         (c.kind == ControlKind::kStatic || c.kind == ControlKind::kCheckBox);
}

// A squeezed dialog can put two controls that stand apart in the template onto the same
// cells: a one-row text that lands on another moves down a row while there is room, and a
// button face that runs into the one before it moves right.
void SeparateSqueezed(Dialog& d) {
  for (std::size_t i = 0; i < d.controls.size(); ++i) {
    Control& c = d.controls[i];
    if (OneRowText(c)) {
      for (std::size_t j = 0; j < i; ++j) {
        const Control& o = d.controls[j];
        if (OneRowText(o) && Overlap(o.cell, c.cell) && !DuOverlap(o, c) && o.duY < c.duY &&
            c.cell.y + 1 < d.clientH)
          ++c.cell.y;
      }
    }
    if (c.kind == ControlKind::kPushButton && c.visible) {
      for (std::size_t j = 0; j < i; ++j) {
        const Control& o = d.controls[j];
        if (o.kind != ControlKind::kPushButton || !o.visible) continue;
        CellRect a = o.FaceRect(), b = c.FaceRect();
        if (a.y == b.y && Overlap(a, b) && o.duX < c.duX) c.faceShift += a.x + a.w - b.x;
      }
    }
  }
}

}  // namespace

CellRect NaturalFrame(const Dialog& d) {
  if (d.messageBox) return {0, 0, d.clientW + 2, d.clientH + 2};
  // No real dialog comes near these; a damaged template is drawn squeezed, not endless.
  int w = std::clamp((std::max(1, d.duW) + 3) / 4, 1, kMaxNaturalWidth);
  int h = std::clamp((std::max(1, d.duH) + 7) / 8, 1, kMaxNaturalHeight);
  return {0, 0, w + 2, h + 2};
}

void LayoutDialog(Dialog& d, int screenW, int screenH, bool natural) {
  CellRect nat = NaturalFrame(d);
  if (!d.messageBox) {
    int w = nat.w - 2, h = nat.h - 2;
    if (!natural) {
      w = std::clamp(w, 1, std::max(1, screenW - 2));
      h = std::clamp(h, 1, std::max(1, screenH - 3));
    }
    d.clientW = w;
    d.clientH = h;
    for (auto& c : d.controls) c.cell = ScaledCells(c, d, w, h);
    SeparateSqueezed(d);
    for (auto& c : d.controls)
      if (c.kind == ControlKind::kListBox) SetListSelection(c, c.selection);
  }
  d.frame = {0, 0, d.clientW + 2, d.clientH + 2};
  if (!natural) {
    d.frame.x = std::max(0, (screenW - d.frame.w) / 2);
    d.frame.y = std::max(0, (screenH - 1 - d.frame.h) / 2);
  }
}

}  // namespace host
