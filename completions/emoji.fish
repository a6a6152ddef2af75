# fish completion for emoji: shortcode names, each described by its emoji, taken from the
# executable's own usage listing (a header line, then ":name: emoji" per shortcode).

function __emoji_names
    set -l words (commandline -opc)
    # The names of the sets that the last -codes= chooses, else those of EMOJI_CODES, which the
    # tool reads itself.
    set -l codes (string match -- '-codes=*' $words[2..-1])[-1]
    set -l lines ($words[1] -help $codes 2>/dev/null)[2..-1]
    if string match -q -- ':*' (commandline -ct)
        # A key typed from its colon is completed whole, closing colon and all.
        string replace -r -- '^(:[^ ]*:) ?' '$1\t' $lines
    else
        string replace -r -- '^:([^ ]*): ?' '$1\t' $lines
    end
end

complete -c emoji -f -a '(__emoji_names)'
complete -c emoji -o a -d 'loose search: the first name that contains the text'
complete -c emoji -o completion-list -d 'list every name, for shell completion'
complete -c emoji -o emojize -d 'turn the shortcodes in a text into emoji'
complete -c emoji -o demojize -d 'turn the emoji in a text into shortcodes'
complete -c emoji -o search -d 'find emoji by meaning, name or the emoji itself'
complete -c emoji -o pick -d 'pick an emoji interactively in the terminal'
complete -c emoji -o copy -d 'with -pick, also copy the emoji to the terminal clipboard'
complete -c emoji -o inline -d 'with -pick, draw below the cursor, not on the whole screen'
complete -c emoji -o aliases -d 'list the aliases file as read, and the lines left out'
complete -c emoji -n 'not string match -q -- "-tone=*" (commandline -ct)' -a -tone= -d 'skin tone: 0-5, none, light, ..., dark'
complete -c emoji -n 'string match -q -- "-tone=*" (commandline -ct)' \
    -a '-tone=0 -tone=1 -tone=2 -tone=3 -tone=4 -tone=5 -tone=none -tone=light -tone=medium-light
        -tone=medium -tone=medium-dark -tone=dark'
# The installed languages: the data files beside the executable's bin/ (or, in a build tree, beside
# the executable), and English.
function __emoji_languages
    set -l exe (command -s (commandline -opc)[1]; or echo (commandline -opc)[1])
    set -l dir (path dirname (path resolve $exe))
    for file in $dir/../share/emoji/*.lang $dir/share/emoji/*.lang
        echo -lang=(path change-extension '' (path basename $file))
    end
    echo -lang=en
end
complete -c emoji -n 'not string match -q -- "-lang=*" (commandline -ct)' -a -lang= -d 'language to search in beside English'
complete -c emoji -n 'string match -q -- "-lang=*" (commandline -ct)' -a '(__emoji_languages)'
# The installed sets, and classic; each element of the list in turn.
function __emoji_sets
    set -l exe (command -s (commandline -opc)[1]; or echo (commandline -opc)[1])
    set -l dir (path dirname (path resolve $exe))
    set -l before (string replace -r -- '[^,=]*$' '' (commandline -ct))
    for file in $dir/../share/emoji/*.codes $dir/share/emoji/*.codes
        echo $before(path change-extension '' (path basename $file))
    end
    echo $before"classic"
end
complete -c emoji -n 'not string match -q -- "-codes=*" (commandline -ct)' -a -codes= -d 'shortcode sets: classic, github, slack, discord, cldr, emojibase'
complete -c emoji -n 'string match -q -- "-codes=*" (commandline -ct)' -a '(__emoji_sets)'
complete -c emoji -n __fish_is_first_arg -o version -l version -d 'print the version (first word only)'
