# Reads a callgrind profile written with --compress-strings=no and
# --compress-pos=no and prints, for every function whose name matches one of
# the patterns in FUNCS (separated by '|'), the number of calls it received
# and its inclusive instruction count: "name<TAB>calls<TAB>inclusive Ir".
# Inclusive cost is the sum of the cost lines that follow each "calls=" line.
BEGIN {
    n = split(FUNCS, wanted, "|")
}
/^cfn=/ {
    callee = substr($0, 5)
    next
}
/^calls=/ {
    split(substr($0, 7), parts, " ")
    pendingCalls = parts[1]
    takeCost = 1
    next
}
takeCost && /^[0-9+-]/ {
    takeCost = 0
    for (i = 1; i <= n; ++i) {
        if (index(callee, wanted[i]) > 0) {
            calls[wanted[i]] += pendingCalls
            cost[wanted[i]] += $2
        }
    }
    next
}
END {
    for (i = 1; i <= n; ++i) {
        printf "%s\t%d\t%d\n", wanted[i], calls[wanted[i]], cost[wanted[i]]
    }
}
