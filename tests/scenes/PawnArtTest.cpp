// The pawn pictures read on the squares of their own colour: the outermost opaque pixels of
// each pawn differ clearly in brightness from the colour of that set's home column.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "rules/LudoBoard.h"
#include "scenes/Board.h"

namespace {

double Channel(uint32_t v) {
  double c = double(v & 0xFF) / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
// Relative luminance of an 0xRRGGBBAA pixel.
double Luminance(uint32_t px) {
  return 0.2126 * Channel(px >> 24) + 0.7152 * Channel(px >> 16) + 0.0722 * Channel(px >> 8);
}
double Contrast(uint32_t a, uint32_t b) {
  double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(PawnArt, EachPawnsRimStandsOutOnItsOwnColoursSquare) {
  const auto& look = scenes::BoardArtwork();
  const auto& board = look.board;
  ASSERT_TRUE(board);
  const float px = float(board->width()) / rules::kBoardSize;
  for (int set = 0; set < rules::kSets; ++set) {
    SCOPED_TRACE(set);
    // The middle of the set's first home-column square.
    rules::Cell cell = rules::StretchCell(set, 0);
    const uint32_t square = board->At(int((float(cell.col) + 0.5f) * rules::kCell * px),
                                     int((float(cell.row) + 0.3f) * rules::kCell * px));
    const auto& pawn = look.pawn[size_t(set)];
    ASSERT_TRUE(pawn);
    int rows = 0;
    for (int y = 0; y < pawn->height(); ++y)
      for (int dir = 0; dir < 2; ++dir)  // from the left and from the right
        for (int k = 0; k < pawn->width(); ++k) {
          int x = dir == 0 ? k : pawn->width() - 1 - k;
          uint32_t p = pawn->At(x, y);
          if ((p & 0xFF) != 0xFF) continue;
          ++rows;
          EXPECT_GE(Contrast(p, square), 3.0) << "row " << y << " x " << x;
          break;
        }
    EXPECT_GT(rows, pawn->height() / 2);
  }
}

}  // namespace
