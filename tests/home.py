"""A home of its own for every shell a test starts, so that no history, configuration or runtime
file lands in the caller's home or in /tmp (bash's ~/.bash_history, fish's ~/.config/fish,
~/.local/share/fish and /tmp/fish.$USER)."""
import os


def private_home(environment, folder):
    """environment with HOME and every XDG base directory inside folder, and no history file."""
    home = os.path.join(folder, "home")
    runtime = os.path.join(home, "run")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    return dict(environment, HOME=home, HISTFILE="/dev/null", XDG_RUNTIME_DIR=runtime,
                XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
                XDG_STATE_HOME=os.path.join(home, ".local/state"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
