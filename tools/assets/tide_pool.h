#pragma once
// The show's picture: a tide pool at night under the moon, a snorkel sticking out of the water,
// and the logo in the sky. A brightness function of the picture coordinates, 0 black to 1 white,
// so it can be sampled on either screen's grid.
#include <vector>

#include "tools/assets/shapes.h"

namespace quib::assets {

class TidePool {
 public:
  TidePool();
  double brightness(Vec p) const;

 private:
  struct Star {
    Vec at;
    double radius = 0;
    double glow = 0;
  };
  struct Boulder {
    Vec centre;
    double rx = 0;
    double ry = 0;
  };

  double sky(Vec p) const;
  double sea(Vec p) const;
  double pool(Vec p) const;
  double shore(Vec p) const;
  // The lit boulder under p, if any: its brightness, else a negative value.
  double boulder(Vec p) const;
  // The snorkeller's head, mask and snorkel over whatever lies beneath.
  double snorkel(Vec p, double beneath) const;
  double logo(Vec p, double beneath) const;

  std::vector<Star> stars_;
  std::vector<Boulder> boulders_;
};

}  // namespace quib::assets
