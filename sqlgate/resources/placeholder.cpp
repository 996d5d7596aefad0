// Replaced by the compiled resource script.
