#pragma once

#include <memory>

namespace starjoust {

class Melee;

// The program's one match.
class Game {
public:
    // Builds the match and opens its window.
    Game();
    virtual ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    virtual void run();

    std::unique_ptr<Melee> melee;
};

}  // namespace starjoust
