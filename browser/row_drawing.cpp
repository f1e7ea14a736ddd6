/*
 * Turns one tree row into calls on a drawing surface and gives back the rectangle and right end
 * the window needs afterwards. DrawRow measures the text first, since the text rectangle and the
 * place of the status icons both follow from that width. Text, kind icon and connectors are
 * painted for a full or selection draw; the glyph and overlays come with every action. StatusIcons
 * decides which flags show and in what order: DrawStatusIcons paints its answer, while DrawRow
 * uses only the count to find the right end. No state is kept between calls.
 */
#include "browser/row_drawing.h"

#include <array>

#include "browser/tree_rows.h"

namespace corvane::browser {

using namespace corvane::sitemodel;

namespace {

// Indexed by the value of RowIcon, so a new icon must take the same place here as in the enum.
constexpr std::array<std::string_view, kRowIconCount> kIconNames = {
    "HTML_ICON",   "GIF_ICON",     "CGI_ICON",       "AUDIO_ICON",    "VIDEO_ICON",   "UNKNOWN_ICON",   "TEXT_ICON",
    "MAILTO_ICON", "TELNET_ICON",  "SR_ICON",        "IMAGEMAP_ICON", "STATS_ICON",   "ZEROSTATS_ICON", "CYCLEA_ICON",
    "CYCLEE_ICON", "CYCLEAE_ICON", "DIRECTORY_ICON", "EXTERNAL_ICON", "VIRTUAL_ICON", "ISMAP_ICON",     "NOTVER_ICON",
    "BROKEN_ICON", "INLINED_ICON", "EXPAND_ICON",    "COLLAPSE_ICON",
};

// Kinds 0 to 16 in order; Postscript (5) has no icon of its own.
constexpr std::array<RowIcon, 17> kKindIcons = {
    RowIcon::Html,      RowIcon::Gif,    RowIcon::Cgi,    RowIcon::Audio,   RowIcon::Video,     RowIcon::Unknown,
    RowIcon::Text,      RowIcon::MailTo, RowIcon::Telnet, RowIcon::Sr,      RowIcon::ImageMap,  RowIcon::Stats,
    RowIcon::ZeroStats, RowIcon::CycleA, RowIcon::CycleE, RowIcon::CycleAE, RowIcon::Directory,
};

// A row's text never draws as nothing: an empty one is a single space.
std::string_view DrawnText(const char* text) {
  if (text == nullptr || *text == '\0') return " ";
  return text;
}

}  // namespace

std::string_view RowIconName(RowIcon icon) {
  // Values run to 24 (Collapse); a larger one gets the unknown name instead of an index past the
  // table.
  const auto index = static_cast<size_t>(icon);
  return index < kIconNames.size() ? kIconNames[index] : std::string_view("UNKNOWN_ICON");
}

RowIcon KindIcon(NodeKind kind) {
  const auto value = static_cast<int32_t>(kind);
  if (value < 0 || value >= static_cast<int32_t>(kKindIcons.size())) return RowIcon::Unknown;
  return kKindIcons[static_cast<size_t>(value)];
}

int StatusIcons(uint32_t flags, RowIcon (&out)[kMaxStatusIcons]) {
  int count = 0;
  if (flags & kFlagExternal) out[count++] = RowIcon::External;
  if (flags & kFlagVirtual) out[count++] = RowIcon::Virtual;
  if (flags & kFlagMapped) out[count++] = RowIcon::IsMap;
  // Not verified hides broken. That also keeps the six flags within the five places of `out`.
  if (flags & kFlagNotVerified) {
    out[count++] = RowIcon::NotVer;
  } else if (flags & kFlagBroken) {
    out[count++] = RowIcon::Broken;
  }
  if (flags & kFlagInlined) out[count++] = RowIcon::Inlined;
  return count;
}

void DrawStatusIcons(const CNode& node, RowSurface& surface, RowPoint start) {
  RowIcon icons[kMaxStatusIcons];
  const int count = StatusIcons(node.flags(), icons);
  for (int i = 0; i < count; ++i) {
    surface.DrawIcon(icons[i], {start.x + row_geometry::kStatusStep * i, start.y});
  }
}

RowDrawResult DrawRow(const TreeRow& row, RowSurface& surface, const RowDrawRequest& request) {
  using namespace row_geometry;
  const int left = request.item.left;
  const int top = request.item.top;
  const int n = row.level;
  const int x0 = X0(left, n);

  const std::string_view text = DrawnText(row.text());
  const int width = surface.TextWidth(text);
  RowDrawResult result;
  result.glyph = GlyphRect(left, top, n);
  const RowRect textRect = TextRect(left, top, n, width);

  if (request.action == RowDrawAction::Entire || request.action == RowDrawAction::Select) {
    const TextColours colours = request.selected ? TextColours::Highlight : TextColours::Normal;
    surface.FillTextBackground(textRect, colours);
    surface.DrawText(TextOrigin(textRect), text, colours);
    surface.DrawIcon(row.kindIcon, KindIconAt(left, top, n));

    const int bottom = top + kRowHeight;
    // Levels below 16 read the mask; deeper ones ask the ancestor at that
    // level whether a sibling follows it, walking up once from the row.
    const CNode* ancestor = row.node;
    // Going down from n - 1 keeps the ancestor in step with i. For n = 18 and 16 mask levels, i =
    // 17 asks the parent, i = 16 the grandparent, and 15 to 1 read the mask.
    for (int i = n - 1; i >= 1; --i) {
      bool continues = false;
      if (i < kMaskLevels) {
        continues = (row.connectorMask >> i) & 1u;
      } else {
        ancestor = ancestor != nullptr ? ancestor->parent() : nullptr;
        continues = ancestor != nullptr && ancestor->nextSibling() != nullptr;
      }
      if (continues) surface.DrawDottedLine({ConnectorX(left, i), top}, {ConnectorX(left, i), bottom});
    }
    if (n > 0) {
      // The last sibling's line stops at mid-height: with top 40 it ends at 50, not at 60.
      const int end = row.siblingMark == SiblingMark::HasNext ? bottom : MidY(top);
      surface.DrawDottedLine({x0 - 10, top}, {x0 - 10, end});
    }
    // Outside the test above, so a row of level 0 gets this short line too.
    surface.DrawDottedLine({x0 - 10, MidY(top)}, {x0, MidY(top)});
  }

  if (request.action == RowDrawAction::Focus || request.focused) surface.DrawFocusRect(textRect);

  // Expandable wins if both are set. With neither, no glyph is drawn, yet result.glyph still holds
  // its rectangle.
  if (row.expandable) {
    surface.DrawIcon(RowIcon::Expand, {result.glyph.left, result.glyph.top});
  } else if (row.expanded) {
    surface.DrawIcon(RowIcon::Collapse, {result.glyph.left, result.glyph.top});
  }

  const RowPoint overlays{textRect.right + kOverlayGap, top + 1};
  row.DrawOverlays(surface, overlays);
  RowIcon icons[kMaxStatusIcons];
  const int count = row.node != nullptr ? StatusIcons(row.node->flags(), icons) : 0;
  // With the text ending at 100, two icons start at 102 and end at 134; without icons the gap is
  // not counted.
  result.rightEnd = count > 0 ? overlays.x + kStatusStep * count : textRect.right;
  return result;
}

}  // namespace corvane::browser
