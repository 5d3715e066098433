// Shared test support (caller terminal, pseudo-terminals, game fixtures).
