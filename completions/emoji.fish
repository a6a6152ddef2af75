# fish completion for emoji: shortcode names, taken from the executable's own -completion-list.

function __emoji_names
    set -l command (commandline -opc)[1]
    # The last word names nothing, so that the list is all the tool writes.
    set -l names (string split -n ' ' -- ($command -completion-list '' 2>/dev/null | string collect))
    if string match -q -- ':*' (commandline -ct)
        printf ':%s\n' $names
    else
        printf '%s\n' $names
    end
end

complete -c emoji -f -a '(__emoji_names)'
complete -c emoji -o a -d 'loose search: the first name that contains the text'
complete -c emoji -o completion-list -d 'list every name, for shell completion'
complete -c emoji -o emojize -d 'turn the shortcodes in a text into emoji'
complete -c emoji -o demojize -d 'turn the emoji in a text into shortcodes'
