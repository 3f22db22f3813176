/*
 * Owns the match and hands run() on to its frame loop.
 */
#include "starjoust/game.h"

#include "starjoust/melee/melee.h"

namespace starjoust {

Game::Game() : melee(std::make_unique<Melee>()) {}

Game::~Game() = default;

void Game::run() { melee->run(); }

}  // namespace starjoust
