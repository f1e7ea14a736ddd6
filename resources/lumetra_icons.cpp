// The tree window's pictures: the row icons by their resource names, the two
// glyphs, the toolbar's pictures by command id ("toolbar-57600") and the two
// drag cursors (162: no target, 163: a target takes the drop), hot spot at
// their top left corner. Drawn for this program on small grids.
#include "resources/lumetra_icons.h"

#include "resources/icon_table.h"

namespace corvane::resources::lumetra {

namespace {

// Every picture below is registered under this program name, and a lookup has to give the same
// one.
constexpr std::string_view kIconProgram = "lumetra";

// An XPM table opens with width, height, number of colours and characters per pixel, then lists
// the colours, then the rows. Here that makes 1 + 6 + 16 = 23 strings. Adding a colour means
// raising the 6 as well, or the first pixel row would be read from the wrong place. The dot is the
// transparent colour, so the list shows through around the page.
constexpr const char* kHtmlIconXpm[] = {
    "16 16 6 1",        ". c None",         "b c #0000C0",      "c c #3A7BE0",      "k c #000000",
    "l c #C0C0C0",      "w c #FFFFFF",      "..kkkkkkkkk.....", "..kwwwwwwwkk....", "..kwwwwwwwklk...",
    "..kwwwwwwwkkkk..", "..kwwwwwwwwwwk..", "..kwbbbbccccwk..", "..kwwwwwwwwwwk..", "..kwccccccccwk..",
    "..kwwwwwwwwwwk..", "..kwccccccccwk..", "..kwwwwwwwwwwk..", "..kwccccccccwk..", "..kwwwwwwwwwwk..",
    "..kwcccccwwwwk..", "..kwwwwwwwwwwk..", "..kkkkkkkkkkkk..",
};

// The landscape is 12 rows high; two transparent rows above and two below centre it in the square
// cell. The letters are case-sensitive: capital G is the green of the hills, while a small g
// stands for grey in other tables.
constexpr const char* kGifIconXpm[] = {
    "16 16 5 1",        ". c None",         "G c #10A010",      "k c #000000",      "s c #60A0E0",
    "y c #F0D020",      "................", "................", "kkkkkkkkkkkkkkkk", "kssssssssssysssk",
    "ksssssssssyyyssk", "kssssssssyyyyysk", "ksssssssssyyyssk", "kssssssssssysssk", "kGsssssssGsssssk",
    "kGGsssssGGsssssk", "kGGGsssGGGGsssGk", "kGGGGsGGGGGGsGGk", "kGGGGGGGGGGGGGGk", "kkkkkkkkkkkkkkkk",
    "................", "................",
};

// The white prompt and the stroke after it are single pixels on blue, so they need the strong
// contrast to be readable at this size.
constexpr const char* kCgiIconXpm[] = {
    "16 16 5 1",        ". c None",         "b c #0000C0",      "g c #808080",      "k c #000000",
    "w c #FFFFFF",      "................", "kkkkkkkkkkkkkkkk", "kggggggggggggggk", "kbbbbbbbbbbbbbbk",
    "kbbbbbbbbbbbbbbk", "kbbwbbbbbbbbbbbk", "kbbbwbbbbbbbbbbk", "kbbbbwbbbbbbbbbk", "kbbbbbwbbbbbbbbk",
    "kbbbbwbbbbbbbbbk", "kbbbwbbbbbbbbbbk", "kbbwbbbbwwwwwbbk", "kbbbbbbbbbbbbbbk", "kbbbbbbbbbbbbbbk",
    "kkkkkkkkkkkkkkkk", "................",
};

// Two colours are enough, so the table has 1 + 2 + 16 = 19 strings. The notes are pure black
// without a rim, so they depend on a light background to be seen.
constexpr const char* kAudioIconXpm[] = {
    "16 16 2 1",        ". c None",         "k c #000000",      "............kk..", "........kkkkkk..",
    "......kkkkkk.k..", "......kk.....k..", "......k......k..", "......k......k..", "......k......k..",
    "......k......k..", "......k......k..", "......k...kkkk..", "...kkkk..kkkkk..", "..kkkkk..kkkkk..",
    "..kkkkk..kkkkk..", "..kkkkk...kkk...", "...kkk..........", "................",
};

// The white holes repeat every three columns, at 1, 4, 7, 10 and 13, and the top and bottom strips
// must keep the same step to look like one film.
constexpr const char* kVideoIconXpm[] = {
    "16 16 4 1",        ". c None",         "k c #000000",      "s c #60A0E0",      "w c #FFFFFF",
    "................", "................", "kkkkkkkkkkkkkkkk", "kwkkwkkwkkwkkwkk", "kkkkkkkkkkkkkkkk",
    "kksssssskssssskk", "kksssssskssssskk", "kksssssskssssskk", "kksssssskssssskk", "kksssssskssssskk",
    "kksssssskssssskk", "kkkkkkkkkkkkkkkk", "kwkkwkkwkkwkkwkk", "kkkkkkkkkkkkkkkk", "................",
    "................",
};

// Uses the same page outline as the HTML and text icons; only the inside differs. The blank row
// between the hook and the dot is what makes the mark readable as a question mark.
constexpr const char* kUnknownIconXpm[] = {
    "16 16 4 1",        ". c None",         "k c #000000",      "l c #C0C0C0",      "w c #FFFFFF",
    "..kkkkkkkkk.....", "..kwwwwwwwkk....", "..kwwwwwwwklk...", "..kwwwwwwwkkkk..", "..kwwwkkkwwwwk..",
    "..kwwkwwwkwwwk..", "..kwwwwwwkwwwk..", "..kwwwwwkwwwwk..", "..kwwwwkwwwwwk..", "..kwwwwkwwwwwk..",
    "..kwwwwwwwwwwk..", "..kwwwwkwwwwwk..", "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..", "..kwwwwwwwwwwk..",
    "..kkkkkkkkkkkk..",
};

// The grey lines sit on rows 5, 7, 9, 11 and 13, the same rows as the blue ones in the HTML icon,
// so the two differ by colour and not by shape. Change one outline and the others need it too.
constexpr const char* kTextIconXpm[] = {
    "16 16 5 1",        ". c None",         "g c #808080",      "k c #000000",      "l c #C0C0C0",
    "w c #FFFFFF",      "..kkkkkkkkk.....", "..kwwwwwwwkk....", "..kwwwwwwwklk...", "..kwwwwwwwkkkk..",
    "..kwwwwwwwwwwk..", "..kwggggggggwk..", "..kwwwwwwwwwwk..", "..kwggggggggwk..", "..kwwwwwwwwwwk..",
    "..kwggggggggwk..", "..kwwwwwwwwwwk..", "..kwggggggggwk..", "..kwwwwwwwwwwk..", "..kwgggggwwwwk..",
    "..kwwwwwwwwwwk..", "..kkkkkkkkkkkk..",
};

// The flap is drawn in black and the lower folds in grey, which keeps the two apart where they
// meet. Three empty rows above and three below centre the ten rows of the envelope.
constexpr const char* kMailtoIconXpm[] = {
    "16 16 4 1",        ". c None",         "g c #808080",      "k c #000000",      "w c #FFFFFF",
    "................", "................", "................", "kkkkkkkkkkkkkkkk", "kkkwwwwwwwwwwkkk",
    "kwwkwwwwwwwwkwwk", "kwwwkwwwwwwkwwwk", "kwwwwgkwwkgwwwwk", "kwwwgwwkkwwgwwwk", "kwwgwwwwwwwwgwwk",
    "kwgwwwwwwwwwwgwk", "kgwwwwwwwwwwwwgk", "gkkkkkkkkkkkkkkg", "................", "................",
    "................",
};

// Two greens are needed: the dark one fills the screen and the bright one draws the lines of text
// on it. Capital G and small g are different colours in this table, green and grey, so a slip of
// case changes the picture without making the table invalid.
constexpr const char* kTelnetIconXpm[] = {
    "16 16 5 1",        ". c None",         "G c #10A010",      "d c #006000",      "g c #808080",
    "k c #000000",      "................", ".kkkkkkkkkkkkkk.", ".kggggggggggggk.", ".kgddddddddddgk.",
    ".kgddddddddddgk.", ".kgdGGGddddddgk.", ".kgddddddddddgk.", ".kgdGGGGGGdddgk.", ".kgddddddddddgk.",
    ".kgddddddddddgk.", ".kggggggggggggk.", ".kkkkkkkkkkkkkk.", "......kkkk......", "......kkkk......",
    "...kkkkkkkkkk...", "................",
};

// The star runs from the first row to the last, so it has no transparent margin above or below,
// and its brown outline alone separates it from a light background.
constexpr const char* kSrIconXpm[] = {
    "16 16 3 1",        ". c None",         "o c #A07800",      "y c #F0D020",      ".......o........",
    ".......o........", ".......oo.......", "......oyo.......", "......oyyo......", "oooooooyyooooooo",
    ".oyyyyyyyyyyyyo.", "..ooyyyyyyyyoo..", "....oyyyyyyo....", ".....oyyyyo.....", ".....oyyyyo.....",
    "....oyyoyyyo....", "....oyoyoyyo....", "....ooyyyooo....", "...ooyyyyyyoo...", "...oyyyyyyyyo...",
};

// This is the GIF landscape with a red line along row 7 and another down column 7, counted from
// zero. The rest of the scene is the same pixel for pixel, so a change to one picture should be
// made in the other as well.
constexpr const char* kImagemapIconXpm[] = {
    "16 16 6 1",        ". c None",         "G c #10A010",      "k c #000000",      "r c #D01010",
    "s c #60A0E0",      "y c #F0D020",      "................", "................", "kkkkkkkkkkkkkkkk",
    "kssssssrsssysssk", "kssssssrssyyyssk", "kssssssrsyyyyysk", "kssssssrssyyyssk", "krrrrrrrrrrrrrrk",
    "kGsssssrsGsssssk", "kGGssssrGGsssssk", "kGGGsssrGGGsssGk", "kGGGGsGrGGGGsGGk", "kGGGGGGrGGGGGGGk",
    "kkkkkkkkkkkkkkkk", "................", "................",
};

// The bars differ in height as well as in colour, so they can be told apart without seeing the
// colours. The axes use column 1 and row 14, a frame that the next picture repeats.
constexpr const char* kStatsIconXpm[] = {
    "16 16 5 1",        ". c None",         "G c #10A010",      "b c #0000C0",      "k c #000000",
    "r c #D01010",      "................", ".k..............", ".k..............", ".k..............",
    ".k.....rrr......", ".k.....rrr......", ".k.....rrr......", ".k.....rrr......", ".k.bbb.rrr......",
    ".k.bbb.rrr......", ".k.bbb.rrr.GGG..", ".k.bbb.rrr.GGG..", ".k.bbb.rrr.GGG..", ".k.bbb.rrr.GGG..",
    ".kkkkkkkkkkkkkkk", "................",
};

// Has the same axes as the chart above, at column 1 and row 14, with a slashed zero where the bars
// would be. Keep the axes alike, so that the two read as variants of one mark.
constexpr const char* kZerostatsIconXpm[] = {
    "16 16 2 1",        ". c None",         "k c #000000",      "................", ".k..............",
    ".k..............", ".k.....kkk......", ".k....k...k.....", ".k....k..kk.....", ".k....k.k.k.....",
    ".k....kk..k.....", ".k....k...k.....", ".k.....kkk......", ".k..............", ".k..............",
    ".k..............", ".k..............", ".kkkkkkkkkkkkkkk", "................",
};

// The arrowed ring exists in three tables that share one shape. This one is green throughout; a
// change to the outline has to be carried over to the two that follow.
constexpr const char* kCycleaIconXpm[] = {
    "16 16 2 1",        ". c None",         "G c #10A010",      "..........GG....", "..........G.GGG.",
    "......GGGG...GG.", "....GG....GG..G.", "...G........G...", "...G........G...", "..G..........G..",
    "..G..........G..", "..G..........G..", "..G..........G..", "...G........G...", "...G........G...",
    ".G..GG....GG....", ".GG...GGGG......", ".GGG............", "................",
};

// The same ring with r in place of G. The letter is free to choose, but it must agree between the
// colour line and the pixel rows.
constexpr const char* kCycleeIconXpm[] = {
    "16 16 2 1",        ". c None",         "r c #D01010",      "..........rr....", "..........r.rrr.",
    "......rrrr...rr.", "....rr....rr..r.", "...r........r...", "...r........r...", "..r..........r..",
    "..r..........r..", "..r..........r..", "..r..........r..", "...r........r...", "...r........r...",
    ".r..rr....rr....", ".rr...rrrr......", ".rrr............", "................",
};

// Joins the two rings above: rows 0 to 7 are green and rows 8 to 14 are red. With both colours in
// use the count in the first string is 3, and the table grows to 1 + 3 + 16 = 20 strings.
constexpr const char* kCycleaeIconXpm[] = {
    "16 16 3 1",        ". c None",         "G c #10A010",      "r c #D01010",      "..........GG....",
    "..........G.GGG.", "......GGGG...GG.", "....GG....GG..G.", "...G........G...", "...G........G...",
    "..G..........G..", "..G..........G..", "..r..........r..", "..r..........r..", "...r........r...",
    "...r........r...", ".r..rr....rr....", ".rr...rrrr......", ".rrr............", "................",
};

// The white row under the top edge is a highlight that gives the folder some depth. The tab is
// brown and the body outlined in black, so the tab stays visible above the black edge.
constexpr const char* kDirectoryIconXpm[] = {
    "16 16 5 1",        ". c None",         "k c #000000",      "o c #A07800",      "w c #FFFFFF",
    "y c #F0D020",      "................", "................", "................", ".oooooo.........",
    "kkkkkkkkkkkkkkkk", "kwwwwwwwwwwwwwwk", "kyyyyyyyyyyyyyyk", "kyyyyyyyyyyyyyyk", "kyyyyyyyyyyyyyyk",
    "kyyyyyyyyyyyyyyk", "kyyyyyyyyyyyyyyk", "kyyyyyyyyyyyyyyk", "kyyyyyyyyyyyyyyk", "kyyyyyyyyyyyyyyk",
    "kkkkkkkkkkkkkkkk", "................",
};

// The outline and the grid lines share the dark blue, and the light blue fills the fields between
// them, so three colours including the transparent one are enough.
constexpr const char* kExternalIconXpm[] = {
    "16 16 3 1",        ". c None",         "b c #0000C0",      "s c #60A0E0",      "................",
    ".....bbbbbb.....", "....bbsbbsbb....", "...bbbbbbbbbb...", "..bssssbbssssb..", ".bbssssbbssssbb.",
    ".bsssssbbsssssb.", ".bbbbbbbbbbbbbb.", ".bbbbbbbbbbbbbb.", ".bsssssbbsssssb.", ".bbssssbbssssbb.",
    "..bssssbbssssb..", "...bbbbbbbbbb...", "....bbsbbsbb....", ".....bbbbbb.....", "................",
};

// The Virtual and Mapped marks carry a white rim round their strokes: unseen on
// a light list, it keeps them visible on a dark palette's one.
constexpr const char* kVirtualIconXpm[] = {
    "16 16 4 1",        ". c None",         "g c #808080",      "p c #8020A0",      "w c #FFFFFF",
    "..g.g.g.g.g.gg..", "................", "..g..........g..", "................", "..g.www.www..g..",
    "....wpw.wpw.....", "..g.wpwwwpw..g..", "....wwpwpww.....", "..g..wpwpw...g..", ".....wwpww......",
    "..g...www....g..", "................", "..g..........g..", "................", "..g..........g..",
    "..g.g.g.g.g.g...",
};

// The cross-hair meets at row 7 and column 7, and the black line takes precedence over the red
// ring where they cross. The white pixels on both sides of the lines are the rim described above;
// redrawing a line means moving its rim too.
constexpr const char* kIsmapIconXpm[] = {
    "16 16 4 1",        ". c None",         "k c #000000",      "r c #D01010",      "w c #FFFFFF",
    "......wkw.......", "......wkw.......", "......rkrr......", "....rrwkw.rr....", "...r..wkw...r...",
    "...r..rkrr..r...", "wwrwwrrkwrrwwrww", "kkkkkkkkkkkkkkkk", "wwrwwrwkwwrwwrww", "..r..rrkwrr..r..",
    "...r..rkrr..r...", "...r..wkw...r...", "....rrwkw.rr....", "......rkrr......", "......wkw.......",
    "......wkw.......",
};

// The question mark stands on a yellow disc here and on a page in the unknown-type icon, so the
// two marks can be told apart by their background. The disc is solid, so the black mark does not
// depend on the colour of the list.
constexpr const char* kNotverIconXpm[] = {
    "16 16 4 1",        ". c None",         "k c #000000",      "o c #A07800",      "y c #F0D020",
    "................", "....oooooooo....", "...ooyyyyyyoo...", "..oyyykkkyyyyo..", ".ooyykyyykyyyoo.",
    ".oyyyyyyykyyyyo.", ".oyyyyykkyyyyyo.", ".oyyyyykyyyyyyo.", ".oyyyyyyyyyyyyo.", ".oyyyyykyyyyyyo.",
    ".oyyyyykyyyyyyo.", ".ooyyyyyyyyyyoo.", "..oyyyyyyyyyyo..", "...ooyyyyyyoo...", "....oooooooo....",
    "................",
};

// The strokes are two pixels wide and everything around them is transparent. The Find Node dialog
// shows this same table beside its Broken box, so a change here is seen in both places.
constexpr const char* kBrokenIconXpm[] = {
    "16 16 2 1",        ". c None",         "r c #D01010",      "................", "................",
    "..rr........rr..", "...rr......rr...", "....rr....rr....", ".....rr..rr.....", "......rrrr......",
    ".......rr.......", "......rrrr......", ".....rr..rr.....", "....rr....rr....", "...rr......rr...",
    "..rr........rr..", ".rr..........rr.", "................", "................",
};

// No colour here is None, unlike in the row icons before it: the picture covers all 16 by 16
// pixels and hides what lies beneath. The first string still counts 6 colours, all of them visible
// ones.
constexpr const char* kInlinedIconXpm[] = {
    "16 16 6 1",        "G c #10A010",      "g c #808080",      "k c #000000",      "s c #60A0E0",
    "w c #FFFFFF",      "y c #F0D020",      "gggggggggggggggg", "gwwwwwwwwwwwwwwg", "gwwwwwwwwwwwwwwg",
    "gwwwwwwwwwwwwwwg", "gwwkkkkkkkkkkwwg", "gwwksssssssskwwg", "gwwkssssssyskwwg", "gwwksssssssskwwg",
    "gwwkGGGGGGGGkwwg", "gwwkGGGGGGGGkwwg", "gwwkGGGGGGGGkwwg", "gwwkkkkkkkkkkwwg", "gwwwwwwwwwwwwwwg",
    "gwwwwwwwwwwwwwwg", "gwwwwwwwwwwwwwwg", "gggggggggggggggg",
};

// The odd size of 9 gives the box a true middle, row 4 and column 4, where the arms of the plus
// cross. There is no transparent colour, so the box hides a line drawn behind it. The table has 1
// + 3 + 9 = 13 strings.
constexpr const char* kExpandIconXpm[] = {
    "9 9 3 1",   "g c #808080", "k c #000000", "w c #FFFFFF", "ggggggggg", "gwwwwwwwg", "gwwwkwwwg",
    "gwwwkwwwg", "gwkkkkkwg",   "gwwwkwwwg",   "gwwwkwwwg",   "gwwwwwwwg", "ggggggggg",
};

// The same box as the expand glyph without the upright stroke. Size and frame must stay equal, or
// the box would seem to jump when one glyph replaces the other.
constexpr const char* kCollapseIconXpm[] = {
    "9 9 3 1",   "g c #808080", "k c #000000", "w c #FFFFFF", "ggggggggg", "gwwwwwwwg", "gwwwwwwwg",
    "gwwwwwwwg", "gwkkkkkwg",   "gwwwwwwwg",   "gwwwwwwwg",   "gwwwwwwwg", "ggggggggg",
};

// Toolbar pictures use the same 16 by 16 grid as the row icons. The number in the table's name is
// the command id and comes back in the registered name, so the two have to change together.
constexpr const char* kToolbar57600Xpm[] = {
    "16 16 4 1",        ". c None",         "c c #3A7BE0",      "k c #000000",      "y c #F0D020",
    ".ccccc.......y..", ".ccccc......yyy.", ".ccccc.....yyyyy", ".ccccc......yyy.", "...k....cccccy..",
    "...k....ccccc...", "...kkkkkccccc...", "...k....ccccc...", "...k....ccccc...", "...k............",
    "...k....ccccc...", "...k....ccccc...", "...kkkkkccccc...", "...k....ccccc...", "........ccccc...",
    "................",
};

// The front of the open folder is drawn over its back, which is why the black edge in the middle
// rows runs past the body on the right.
constexpr const char* kToolbar57601Xpm[] = {
    "16 16 4 1",        ". c None",         "k c #000000",      "o c #A07800",      "y c #F0D020",
    "............k...", "..........kkkk..", ".........k..k...", ".oooooo..k......", "kkkkkkkkkkkkk...",
    "kyyyyyyyyyyyk...", "kyyyyyyyyyyyk...", "kyyyyyyyyyyyk...", "kyykkkkkkkkkkkkk", "kykyyyyyyyyyk.k.",
    "kykyyyyyyyyyk.k.", "kykyyyyyyyyyk.k.", "kkyyyyyyyyyykk..", "kyyyyyyyyyyyk...", "kkkkkkkkkkkkk...",
    "................",
};

// Four blue marks, each two rows high, begin at rows 3, 6, 9 and 12. The step of three leaves one
// white row between them, and that gap keeps them from running into a single bar.
constexpr const char* kToolbar32771Xpm[] = {
    "16 16 4 1",        ". c None",         "b c #0000C0",      "k c #000000",      "w c #FFFFFF",
    ".kkkkkkkkkkkkkk.", ".kwwwwwwwwwwwwk.", ".kwwwwwwwwwwwwk.", ".kwbbwkkkkkkkwk.", ".kwbbwwwwwwwwwk.",
    ".kwwwwwwwwwwwwk.", ".kwbbwkkkkkkkwk.", ".kwbbwwwwwwwwwk.", ".kwwwwwwwwwwwwk.", ".kwbbwkkkkkkkwk.",
    ".kwbbwwwwwwwwwk.", ".kwwwwwwwwwwwwk.", ".kwbbwkkkkkkkwk.", ".kwbbwwwwwwwwwk.", ".kwwwwwwwwwwwwk.",
    ".kkkkkkkkkkkkkk.",
};

// The page overlaps the lower right of the globe. XPM has no layers, so the covered pixels of the
// globe are simply replaced; moving the page means redrawing the globe under its old place.
constexpr const char* kToolbar32767Xpm[] = {
    "16 16 6 1",        ". c None",         "b c #0000C0",      "c c #3A7BE0",      "k c #000000",
    "s c #60A0E0",      "w c #FFFFFF",      "................", ".....bbbb.......", "...bbsbssbb.....",
    "..bsssbssssb....", "..bsssbssssb....", ".bssssbsssssb...", ".bbbbbbbbbbbb...", ".bssssbsssssb...",
    ".bssssbskkkkkkkk", "..bsssbskwwwwwwk", "..bsssbskcccccck", "...bbsbskwwwwwwk", ".....bbbkcccccck",
    "........kwwwwwwk", "........kwwwwwwk", "........kkkkkkkk",
};

// The lens is filled with light blue and is not transparent, so the button's face does not show
// through it. The handle runs to the last row, which leaves no margin below.
constexpr const char* kToolbar32784Xpm[] = {
    "16 16 3 1",        ". c None",         "k c #000000",      "s c #60A0E0",      "................",
    "................", "....kk.kk.......", "...ksssssk......", "..ksssssssk.....", "..ksssssssk.....",
    "...sssssss......", "..ksssssssk.....", "..ksssssssk.....", "...kssssskk.....", "....kk.kkkkk....",
    "..........kkk...", "...........kkk..", "............kkk.", ".............kkk", "..............k.",
};

// Has the same glass in the same position as the picture above, with a small arrow added in rows 0
// to 2. Keep rows 3 to 15 identical in both, so that the two buttons look like a pair.
constexpr const char* kToolbar32785Xpm[] = {
    "16 16 3 1",        ". c None",         "k c #000000",      "s c #60A0E0",      "............kk..",
    "..........kkkkk.", "....kk.kk...kk..", "...ksssssk......", "..ksssssssk.....", "..ksssssssk.....",
    "...sssssss......", "..ksssssssk.....", "..ksssssssk.....", "...kssssskk.....", "....kk.kkkkk....",
    "..........kkk...", "...........kkk..", "............kkk.", ".............kkk", "..............k.",
};

// Each of the three black slots ends in one green pixel. Those single pixels carry the detail, so
// scaling the picture down may lose them.
constexpr const char* kToolbar32788Xpm[] = {
    "16 16 4 1",        ". c None",         "G c #10A010",      "k c #000000",      "l c #C0C0C0",
    "...kkkkkkkkkk...", "...kllllllllk...", "...klkkkkkkGk...", "...kllllllllk...", "...kllllllllk...",
    "...klkkkkkkGk...", "...kllllllllk...", "...kllllllllk...", "...klkkkkkkGk...", "...kllllllllk...",
    "...kllllllllk...", "...kllkkkkllk...", "...kllkllkllk...", "...kllkkkkllk...", "...kllllllllk...",
    "...kkkkkkkkkk...",
};

// The blue shape lies over the page's right edge and reaches beyond it, to column 14, while the
// page itself stops at column 11. The pixels outside the page are transparent around the shape.
constexpr const char* kToolbar32790Xpm[] = {
    "16 16 5 1",        ". c None",         "g c #808080",      "k c #000000",      "s c #60A0E0",
    "w c #FFFFFF",      "................", "................", "kkkkkkkkkkkkkk..", "kwwwwwwwksssssk.",
    "kwwwwwwwksssssk.", "kwgggggggsssss..", "kwwwwwwwksssssk.", "kwwwwwwwksssssk.", "kwgggggggkkkkk..",
    "kwwwwwwwwwwk..k.", "kwwwwwwwwwwk..k.", "kwggggggggwk...k", "kwwwwwwwwwwk....", "kwwwwwwwwwwk....",
    "kwwwwwwwwwwk....", "kkkkkkkkkkkk....",
};

// The red lines cross at row 7 and column 7, as in the image map row icon, which ties the button
// to that kind of entry. The brown pen cuts through the frame at the lower right, so the frame is
// broken there on purpose.
constexpr const char* kToolbar32791Xpm[] = {
    "16 16 5 1",        ". c None",         "k c #000000",      "n c #8B5A2B",      "r c #D01010",
    "s c #60A0E0",      "................", "................", "kkkkkkkkkkkkkkkk", "kssssssrsssssssk",
    "kssssssrsssssssk", "kssssssrsssssssk", "kssssssrsssssssk", "krrrrrrrrrrrrrrk", "kssssssrsssssssn",
    "kssssssrssssssnn", "kssssssrsssssnnk", "kssssssrssssnnsk", "kssssssrsssnnssk", "kkkkkkkkkknnkkkk",
    ".........nn.....", ".........k......",
};

// The loose yellow pixels are part of the drawing and not stray marks. The wand is two pixels
// wide, so that its slope stays closed where a single pixel would look dotted.
constexpr const char* kToolbar32792Xpm[] = {
    "16 16 3 1",        ". c None",         "k c #000000",      "y c #F0D020",      "............y...",
    ".......y...yyy..", "..........yyyyy.", "....y......yyy..", "...........ky...", "..........kk....",
    ".........kk.....", "........kk......", ".......kk.......", "......kk......y.", ".....kk.........",
    "....kk..........", "...kk...........", "..kk............", ".kk.............", "................",
};

// The disc touches all four edges of the grid, so it looks larger than the other round button
// picture, which keeps a blank row at the top and bottom.
constexpr const char* kToolbar32794Xpm[] = {
    "16 16 3 1",        ". c None",         "r c #D01010",      "w c #FFFFFF",      ".....rrrrrr.....",
    "....rrrrrrrr....", "...rrrrrrrrrr...", "..rrrrrrrrrrrr..", ".rrrrrrrrrrrrrr.", "rrrrrrrrrrrrrrrr",
    "rrrrrrrrrrrrrrrr", "rrrrwwwwwwwwrrrr", "rrrrwwwwwwwwrrrr", "rrrrrrrrrrrrrrrr", "rrrrrrrrrrrrrrrr",
    ".rrrrrrrrrrrrrr.", "..rrrrrrrrrrrr..", "...rrrrrrrrrr...", "....rrrrrrrr....", ".....rrrrrr.....",
};

// White on blue keeps the question mark apart from the black one on yellow in the row icons. The
// tables follow the order of the registrations below and not that of their numbers.
constexpr const char* kToolbar32789Xpm[] = {
    "16 16 3 1",        ". c None",         "b c #0000C0",      "w c #FFFFFF",      "................",
    "....bbbbbbbb....", "...bbbbbbbbbb...", "..bbbbwwwbbbbb..", ".bbbbwbbbwbbbbb.", ".bbbbbbbbwbbbbb.",
    ".bbbbbbwwbbbbbb.", ".bbbbbbwbbbbbbb.", ".bbbbbbbbbbbbbb.", ".bbbbbbwbbbbbbb.", ".bbbbbbwbbbbbbb.",
    ".bbbbbbbbbbbbbb.", "..bbbbbbbbbbbb..", "...bbbbbbbbbb...", "....bbbbbbbb....", "................",
};

// The tip of the arrow must stay at row 0, column 0, because that pixel is the hot spot: if the
// drawing moved, drops would land beside the place pointed at. The grid is 32 by 32 so that the
// ring fits below and to the right of the arrow without covering it.
constexpr const char* k162Xpm[] = {
    "32 32 4 1",
    ". c None",
    "k c #000000",
    "r c #D01010",
    "w c #FFFFFF",
    "k...............................",
    "kk..............................",
    "kwk.............................",
    "kwwk............................",
    "kwwwk...........................",
    "kwwwwk..........................",
    "kwwwwwk.........................",
    "kwwwwwwk........................",
    "kwwwwwwwk.......................",
    "kwwwwwkkkk......................",
    "kwwkwwk.........................",
    "kwk.kwwk........................",
    "kk..kwwk........................",
    "k....kwwk.......................",
    ".....kwwk.......................",
    "......kk............rrrrr.......",
    "..................rrrrrrrrr.....",
    ".................rrr.....rrr....",
    "................rrr......rrrr...",
    "................rr......rr.rr...",
    "...............rr......rr...rr..",
    "...............rr.....rr....rr..",
    "...............rr....rr.....rr..",
    "...............rr...rr......rr..",
    "...............rr..rr.......rr..",
    "................rrrr.......rr...",
    "................rrr.......rrr...",
    ".................rrr.....rrr....",
    "..................rrrrrrrrr.....",
    "....................rrrrr.......",
    "................................",
    "................................",
};

// Repeats the arrow of 162 at the same pixels, so the pointer does not jump when the two cursors
// change places during a drag; just the sign beside it changes. An edit to the arrow belongs in
// both tables.
constexpr const char* k163Xpm[] = {
    "32 32 4 1",
    ". c None",
    "c c #3A7BE0",
    "k c #000000",
    "w c #FFFFFF",
    "k...............................",
    "kk..............................",
    "kwk.............................",
    "kwwk............................",
    "kwwwk...........................",
    "kwwwwk..........................",
    "kwwwwwk.........................",
    "kwwwwwwk........................",
    "kwwwwwwwk.......................",
    "kwwwwwkkkk......................",
    "kwwkwwk.........................",
    "kwk.kwwk........................",
    "kk..kwwk........................",
    "k....kwwk.......................",
    ".....kwwk.....kkkkkkkkkkkk......",
    "......kk......kwwwwwwwwwwk......",
    "..............kwwwwwwwwwwk......",
    "..............kwwwwwwwwwwk......",
    "..............kwccccccccwk......",
    "..............kwwwwwwwwwwk......",
    "..............kwwwwwwwwwwk......",
    "..............kwccccccccwk......",
    "..............kwwwwwwwwwwk......",
    "..............kwwwwwwwwwwk......",
    "..............kwccccccwwwk......",
    "..............kwwwwwwwwwwk......",
    "..............kwwwwwwwwwwk......",
    "..............kwwwwwwwwwwk......",
    "..............kkkkkkkkkkkk......",
    "................................",
    "................................",
    "................................",
};

}  // namespace

// Registers all 39 pictures: 23 row icons, 2 glyphs, 12 toolbar pictures and 2 cursors. Each name
// occurs once, so the order of the calls decides nothing between them. The braces build a
// temporary record, but the names and tables it points to are constants that last as long as the
// program. A new table does nothing until it gets a line here; until then a request for its name
// yields the generic icon.
void RegisterTreeIcons() {
  RegisterIcon({kIconProgram, "HTML_ICON", kHtmlIconXpm});
  RegisterIcon({kIconProgram, "GIF_ICON", kGifIconXpm});
  RegisterIcon({kIconProgram, "CGI_ICON", kCgiIconXpm});
  RegisterIcon({kIconProgram, "AUDIO_ICON", kAudioIconXpm});
  RegisterIcon({kIconProgram, "VIDEO_ICON", kVideoIconXpm});
  RegisterIcon({kIconProgram, "UNKNOWN_ICON", kUnknownIconXpm});
  RegisterIcon({kIconProgram, "TEXT_ICON", kTextIconXpm});
  RegisterIcon({kIconProgram, "MAILTO_ICON", kMailtoIconXpm});
  RegisterIcon({kIconProgram, "TELNET_ICON", kTelnetIconXpm});
  RegisterIcon({kIconProgram, "SR_ICON", kSrIconXpm});
  RegisterIcon({kIconProgram, "IMAGEMAP_ICON", kImagemapIconXpm});
  RegisterIcon({kIconProgram, "STATS_ICON", kStatsIconXpm});
  RegisterIcon({kIconProgram, "ZEROSTATS_ICON", kZerostatsIconXpm});
  RegisterIcon({kIconProgram, "CYCLEA_ICON", kCycleaIconXpm});
  RegisterIcon({kIconProgram, "CYCLEE_ICON", kCycleeIconXpm});
  RegisterIcon({kIconProgram, "CYCLEAE_ICON", kCycleaeIconXpm});
  RegisterIcon({kIconProgram, "DIRECTORY_ICON", kDirectoryIconXpm});
  // The name has to match the text of the Find Node dialog's icon control, which uses this entry
  // and also VIRTUAL_ICON and BROKEN_ICON.
  RegisterIcon({kIconProgram, "EXTERNAL_ICON", kExternalIconXpm});
  RegisterIcon({kIconProgram, "VIRTUAL_ICON", kVirtualIconXpm});
  // Not to be confused with IMAGEMAP_ICON: this is the cross-hair mark, that one the divided
  // landscape.
  RegisterIcon({kIconProgram, "ISMAP_ICON", kIsmapIconXpm});
  RegisterIcon({kIconProgram, "NOTVER_ICON", kNotverIconXpm});
  RegisterIcon({kIconProgram, "BROKEN_ICON", kBrokenIconXpm});
  RegisterIcon({kIconProgram, "INLINED_ICON", kInlinedIconXpm});
  // From here on the pictures are 9 by 9, so code that places the two glyphs cannot assume the row
  // icons' size.
  RegisterIcon({kIconProgram, "EXPAND_ICON", kExpandIconXpm});
  RegisterIcon({kIconProgram, "COLLAPSE_ICON", kCollapseIconXpm});
  // The name is the word toolbar, a hyphen and the command id in decimal, so a button can build it
  // from its own id: 57600 gives toolbar-57600. The prefix also keeps these names apart from bare
  // numbers such as 162.
  RegisterIcon({kIconProgram, "toolbar-57600", kToolbar57600Xpm});
  RegisterIcon({kIconProgram, "toolbar-57601", kToolbar57601Xpm});
  RegisterIcon({kIconProgram, "toolbar-32771", kToolbar32771Xpm});
  RegisterIcon({kIconProgram, "toolbar-32767", kToolbar32767Xpm});
  RegisterIcon({kIconProgram, "toolbar-32784", kToolbar32784Xpm});
  RegisterIcon({kIconProgram, "toolbar-32785", kToolbar32785Xpm});
  RegisterIcon({kIconProgram, "toolbar-32788", kToolbar32788Xpm});
  RegisterIcon({kIconProgram, "toolbar-32790", kToolbar32790Xpm});
  RegisterIcon({kIconProgram, "toolbar-32791", kToolbar32791Xpm});
  RegisterIcon({kIconProgram, "toolbar-32792", kToolbar32792Xpm});
  RegisterIcon({kIconProgram, "toolbar-32794", kToolbar32794Xpm});
  RegisterIcon({kIconProgram, "toolbar-32789", kToolbar32789Xpm});
  // A cursor is registered like an icon, with its number as text. The table cannot carry the hot
  // spot, so the code that makes the cursor has to supply it.
  RegisterIcon({kIconProgram, "162", k162Xpm});
  RegisterIcon({kIconProgram, "163", k163Xpm});
}

}  // namespace corvane::resources::lumetra
